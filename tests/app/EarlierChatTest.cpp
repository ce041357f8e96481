// The feedback chat that versions before each family's chat was kept apart
// stored without any user id: after the start that upgrades to this one it
// belongs to the family signed in at that start (or to the device while
// nobody was), is never shown to another family, and nothing of it is lost.
#include <gtest/gtest.h>

#include "ShellFixture.h"
#include "app/AppDelegate.h"
#include "model/FeedbackMessage.h"
#include "platform/sql/SqlDatabase.h"
#include "store/QivConfigUtil.h"
#include "store/QivDBUtil.h"
#include "store/SqlGuesBooktDao.h"
#include "store/WLDBManager.h"

namespace {

struct Family {
  const char* who;
  QString token, userId;
};
const Family kNobody{"nobody", QString(), QString()};
const Family kFirst{"the first family", QStringLiteral("token-one"), QStringLiteral("1001")};
const Family kSecond{"the second family", QStringLiteral("token-two"), QStringLiteral("1002")};

void signInAs(const Family& f) {
  if (f.token.isEmpty()) {
    QivConfigUtil::logout();
    return;
  }
  QivConfigUtil::signInWithToken(f.token);
  QivConfigUtil::setUserId(f.userId);
}

QStringList textsShown() {
  QStringList texts;
  for (const FeedbackMessagePtr& m : QivDBUtil::getMessageArray()) texts << m->context;
  return texts;
}

// Rows of the store's chat with no user id at all.
qint64 rowsWithoutOwner() {
  SqlDatabase db(WLDBManager::databasePath());
  if (!db.openReadOnly()) return -1;
  SqlResultSet rs = db.executeQuery(QStringLiteral("SELECT count(*) FROM GUESTBOOK WHERE user_id IS NULL"));
  return rs.next() ? rs.longLongIntForColumnIndex(0) : -1;
}

// Who is signed in at the start that upgrades, who then sees the earlier
// conversation, and who never does.
struct UpgradeCase {
  Family atStart;
  Family owner;
  Family notOwner[2];
};

void PrintTo(const UpgradeCase& c, std::ostream* os) { *os << c.atStart.who << " signed in at the start"; }

class EarlierChatTest : public ShellTest, public ::testing::WithParamInterface<UpgradeCase> {};

}  // namespace

TEST_P(EarlierChatTest, StaysWithWhoeverWasSignedInAtTheUpgradingStartAndReachesNobodyElse) {
  const UpgradeCase& c = GetParam();
  const QStringList earlier{QStringLiteral("以前写的留言"), QStringLiteral("以前的回复")};
  // As an earlier version stored them: a message and its reply, no user id.
  for (const QString& text : earlier) {
    auto m = FeedbackMessage::initWithGuestBookId(QString(), text == earlier[0] ? FeedbackMessage::kWritten : 0,
                                                  QString(), QString(), text, QStringLiteral("2026-11-01 10:00:00"));
    SqlGuesBooktDao().insertWithMessage(m);
  }
  ASSERT_EQ(rowsWithoutOwner(), 2);
  signInAs(c.atStart);
  ASSERT_TRUE(app()->didFinishLaunchingWithOptions());
  ASSERT_TRUE(waitUntil([] { return rowsWithoutOwner() == 0; }, 30000));
  // A message written now, by whoever is at the device, is theirs alone.
  QivDBUtil::addMessage(FeedbackMessage::initWithGuestBookId(QString(), FeedbackMessage::kWritten, QString(),
                                                             QString(), QStringLiteral("今天写的"),
                                                             QStringLiteral("2026-12-16 10:00:00")));
  const QStringList all = earlier + QStringList{QStringLiteral("今天写的")};
  EXPECT_EQ(textsShown(), all);
  for (const Family& other : c.notOwner) {
    SCOPED_TRACE(other.who);
    signInAs(other);
    EXPECT_EQ(textsShown(), QStringList());
  }
  signInAs(c.owner);
  EXPECT_EQ(textsShown(), all);
}

INSTANTIATE_TEST_SUITE_P(WhoIsSignedIn, EarlierChatTest,
                         ::testing::Values(UpgradeCase{kFirst, kFirst, {kNobody, kSecond}},
                                           UpgradeCase{kNobody, kNobody, {kFirst, kSecond}}),
                         [](const auto& info) { return info.index == 0 ? "AFamily" : "Nobody"; });
