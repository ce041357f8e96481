// The chat text machinery: the markup parser, the finders, the emoji
// converter and the label that places the pictures of one bubble.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <random>

#include "messages/CustomMethod.h"
#include "messages/MarkupParser.h"
#include "platform/IcuRegex.h"
#include "platform/ui/GifView.h"
#include "platform/ui/RichTextLabel.h"

// Failures show texts as text (and at most some tens of a list's items).
static void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {
QString str(const AttributedString& a) { return a.string(); }
const QString kPlaceholder = QString(QChar(MarkupParser::kPlaceholder));
}  // namespace

TEST(MarkupParserTest, ConvertsTextAndTagsAsATable) {
  struct Case {
    const char* markup;
    QString text;  // the attributed string's characters
  };
  const Case cases[] = {
      {"", " "},
      {"hello", "hello "},
      {"a&lt;b", "a<;b "},  // only "&lt" is replaced: the semicolon stays
      {"x&gty", "x>y "},
      {"a<b", "a "},  // an unclosed "<" drops the rest
      {"a<font color='red'>b", "ab "},
      {"a</font>b<i>c", "abc "},  // closing and unknown tags vanish
      {"x<img src='a.gif' width='16' height='16'>y", "x" + kPlaceholder + "y "},
      {"<FONT color='red'>A<IMG src='a.gif'>", "A "},  // tag names are exact
      {"line\nnext<font face='X'>", "line\nnext "},
  };
  for (const Case& c : cases) {
    MarkupParser parser;
    EXPECT_EQ(str(parser.attrStringFromMarkup(QString::fromUtf8(c.markup))), c.text) << c.markup;
  }
}

TEST(MarkupParserTest, FontTagsStyleWhatFollowsAndLaterConversions) {
  MarkupParser parser;
  const AttributedString a = parser.attrStringFromMarkup(
      QStringLiteral("plain<font color='red' strokeColor='blue' face='Palatino-Roman'>styled"));
  // Text before the tag keeps the state before it.
  EXPECT_EQ(a.formatAt(0).foreground().color(), QColor(0, 0, 0));
  EXPECT_EQ(a.formatAt(0).fontFamilies().toStringList(), QStringList{QStringLiteral("ArialMT")});
  EXPECT_EQ(a.formatAt(0).property(AttributedString::StrokeWidth).toDouble(), 0.0);
  EXPECT_EQ(a.formatAt(5).foreground().color(), QColor(255, 0, 0));
  EXPECT_EQ(a.formatAt(5).fontFamilies().toStringList(), QStringList{QStringLiteral("Palatino-Roman")});
  EXPECT_EQ(a.formatAt(5).property(AttributedString::StrokeWidth).toDouble(), -2.0);
  EXPECT_EQ(a.formatAt(5).property(AttributedString::StrokeColor).value<QColor>(), QColor(0, 0, 255));
  EXPECT_EQ(a.formatAt(5).fontPointSize(), 24);
  // The state carries over to the next conversion of the same parser.
  const AttributedString b = parser.attrStringFromMarkup(QStringLiteral("next<font strokeColor='none'>x"));
  EXPECT_EQ(b.formatAt(0).foreground().color(), QColor(255, 0, 0));
  EXPECT_EQ(b.formatAt(4).property(AttributedString::StrokeWidth).toDouble(), 0.0);
  // The chat's wrapper: an empty stroke colour matches nothing.
  MarkupParser chat;
  chat.attrStringFromMarkup(QStringLiteral("<font strokeColor='' face='Palatino-Roman'>hi"));
  EXPECT_EQ(chat.strokeWidth, 0);
  EXPECT_EQ(chat.font, QStringLiteral("Palatino-Roman"));
  // An unknown colour name keeps the colour.
  chat.attrStringFromMarkup(QStringLiteral("<font color='chartreuse'>"));
  EXPECT_EQ(chat.color, QColor(0, 0, 0));
}

TEST(MarkupParserTest, ImageTagsBecomePlaceholdersWithTheirRecords) {
  MarkupParser parser;
  const AttributedString a = parser.attrStringFromMarkup(QStringLiteral("x<img src='a.gif' width='16' height='16'>y"));
  ASSERT_EQ(parser.images.size(), 1);
  EXPECT_EQ(parser.images[0].value("width").toInt(), 16);
  EXPECT_EQ(parser.images[0].value("height").toInt(), 16);
  EXPECT_EQ(parser.images[0].value("fileName").toString(), QStringLiteral("a.gif"));
  EXPECT_EQ(parser.images[0].value("location").toInt(), 1);
  ASSERT_TRUE(a.runDelegateAt(1).has_value());
  EXPECT_EQ(*a.runDelegateAt(1), QSizeF(16, 16));
  // Missing attributes give 0 and an empty name; later conversions append, each located in its own text.
  parser.attrStringFromMarkup(QStringLiteral("ab<img>"));
  ASSERT_EQ(parser.images.size(), 2);
  EXPECT_EQ(parser.images[1].value("width").toInt(), 0);
  EXPECT_EQ(parser.images[1].value("fileName").toString(), QString());
  EXPECT_EQ(parser.images[1].value("location").toInt(), 2);
}

TEST(MarkupParserTest, LongMarkupIsConvertedToItsEnd) {
  // Thousands of "<" with no ">" after them: the text before them is kept
  // and the first of them still opens a tag.
  struct Case {
    const char* what;
    QString markup;
    QString text;
    QColor colour;  // the parser's colour afterwards
  };
  const Case cases[] = {
      {"text, then 50000 \"<\"", QStringLiteral("前文") + QString(50000, QLatin1Char('<')), "前文 ", QColor(0, 0, 0)},
      {"text between 30000 \"<\"", QStringLiteral("a<").repeated(30000), "a ", QColor(0, 0, 0)},
      {"an unclosed font tag, then 50000 \"<\"",
       QStringLiteral("前文<font color='red'") + QString(50000, QLatin1Char('<')), "前文 ", QColor(255, 0, 0)},
  };
  for (const Case& c : cases) {
    MarkupParser parser;
    EXPECT_EQ(str(parser.attrStringFromMarkup(c.markup)).toStdString(), c.text.toStdString()) << c.what;
    EXPECT_EQ(parser.color.name().toStdString(), c.colour.name().toStdString()) << c.what;
  }
}

TEST(MarkupParserTest, EscapedUserTextPassesThroughUnchanged) {
  const QString texts[] = {
      QStringLiteral("1 < 2 and 3 > 2, rest stays"),
      QStringLiteral("<font color='red'>not a tag"),
      QStringLiteral("<img src='../../etc/passwd' width='99' height='99'>"),
      QStringLiteral("&lt; &gt; &amp; &amplt; &"),
      QStringLiteral("未闭合的 < 后面的字也在"),
  };
  MarkupParser parser;
  for (const QString& t : texts) {
    const AttributedString a = parser.attrStringFromMarkup(
        QStringLiteral("<font strokeColor='' face='Palatino-Roman'>%1").arg(MarkupParser::escapeText(t)));
    EXPECT_EQ(a.string(), t + QStringLiteral(" ")) << t.toStdString();
  }
  // No tag of the texts reached the parser's state.
  EXPECT_TRUE(parser.images.isEmpty());
  EXPECT_EQ(parser.color, QColor(0, 0, 0));
}

TEST(CustomMethodTest, FindersListMatchesInChineseText) {
  struct Case {
    QString text;
    QStringList links, phones, emails;
  };
  const Case cases[] = {
      {QStringLiteral("客服电话010-12345678，手机13812345678"), {}, {"010-12345678", "13812345678"}, {}},
      {QStringLiteral("看看http://a.cn/x?y=1这里 还有 https://b.com/p"),
       {QStringLiteral("http://a.cn/x?y=1这里"), QStringLiteral("https://b.com/p")}, {}, {}},
      // An address is the address only: not the word after it, nor the
      // Chinese written right before it.
      {QStringLiteral("写信 kf@wenlo.cn 告诉我们"), {}, {}, {QStringLiteral("kf@wenlo.cn")}},
      {QStringLiteral("写信到 service@wenlo.example.com 告诉我们更多。"), {}, {}, {QStringLiteral("service@wenlo.example.com")}},
      {QStringLiteral("写信 kf@wenlo.cn"), {}, {}, {QStringLiteral("kf@wenlo.cn")}},
      {QStringLiteral("写信到kf@wenlo.cn。"), {}, {}, {QStringLiteral("kf@wenlo.cn")}},
      {QStringLiteral("邮箱:a.b+c@d-e.f.gh!或x@y"), {}, {}, {QStringLiteral("a.b+c@d-e.f.gh")}},
      {QStringLiteral("没有域名 kf@wenlo 的地址"), {}, {}, {}},
      {QStringLiteral("拨打400-8008800或0755-1234567"), {}, {"400-8008800", "0755-1234567"}, {}},
      {QStringLiteral("没有号码12345"), {}, {}, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CustomMethod::addHttpArr(c.text), c.links) << c.text.toStdString();
    EXPECT_EQ(CustomMethod::addPhoneNumArr(c.text), c.phones) << c.text.toStdString();
    EXPECT_EQ(CustomMethod::addEmailArr(c.text), c.emails) << c.text.toStdString();
  }
}

TEST(CustomMethodTest, FindersFindWhatTheirPatternsFind) {
  // Short texts, where the patterns themselves are quick: what they find,
  // every finder finds, the patterns' odd corners included ("1+" gives
  // back nothing).
  QStringList texts = {
      "a@b@c", "x.-a@b.cc", "a@b.c+d@e.f", "a@b.c+dd+x@y.zz", "a.@b.cc", "-a@b.cc", "a..b@c.dd", "a@b\nc",
      "a@b c!", "a@b", "a@bc", "甲@乙.丙 丁", "a_b@c_d.e-f.g", "a@@b.cc", "a@b.-c", "httpss://x", "httpsftp://x y",
      "hhttp://x", "fileftp://a b", "ftp:/x ftp://y", "http://a\u3000b", "13333333333", "1111111111113555555555",
      "123-11111111111113555555555", "1-12345678", "12345678901234567", "0755-1234567-12345678",
      "\uff11\uff13\uff18\uff11\uff12\uff13\uff14\uff15\uff16\uff17\uff18", "\U0001D7CF\U0001D7D0\U0001D7D1-1234567",
      "135-1358888888888888", "1358\n12345678",
  };
  // And texts made at random (always the same ones) of the characters the
  // patterns turn on: word and digit characters (a full-width and a
  // four-byte digit among them), the joiners, "@", the schemes, ":" and "/",
  // spaces and line ends.
  const QStringList pieces = {"a", "中", "_", "1", "1", "3", "5", "8", "0", "\uff18", "\U0001D7CE", "-", "+", ".",
                              "@", " ", "\n", "http", "s", "ftp", "file", "://", ":", "/", "!"};
  std::mt19937 random(61);
  for (int i = 0; i < 3000; ++i) {
    QString t;
    for (int n = int(random() % 24); n > 0; --n) t += pieces.at(qsizetype(random() % pieces.size()));
    texts.append(t);
  }
  const IcuRegex links(CustomMethod::kHttpPattern), phones(CustomMethod::kPhonePattern),
      emails(CustomMethod::kEmailPattern);
  for (const QString& t : texts) {
    EXPECT_EQ(CustomMethod::addHttpArr(t), links.findAll(t)) << t.toStdString();
    EXPECT_EQ(CustomMethod::addPhoneNumArr(t), phones.findAll(t)) << t.toStdString();
    EXPECT_EQ(CustomMethod::addEmailArr(t), emails.findAll(t)) << t.toStdString();
  }
}

TEST(CustomMethodTest, FindersFindEverythingInALongText) {
  // Long runs of what a link, number or address is made of, with no such
  // thing in them: the search must go on to what follows, found whole.
  const QString mail = QStringLiteral(" 写信 kf@wenlo.cn");
  const QStringList eightOnes(10000, QStringLiteral("11111111"));
  struct Case {
    const char* what;
    QString text;
    QStringList links, phones, emails;
  };
  const Case cases[] = {
      {"200 KB of one word", QString(200000, QLatin1Char('a')) + mail, {}, {}, {"kf@wenlo.cn"}},
      {"words joined by dots", QStringLiteral("a.").repeated(100000) + mail, {}, {}, {"kf@wenlo.cn"}},
      {"schemes one after another", QStringLiteral("http").repeated(50000) + QStringLiteral(" 看 http://a.cn/x"),
       {"http://a.cn/x"}, {}, {}},
      {"a number of 80000 ones", QString(80000, QLatin1Char('1')) + QStringLiteral(" 客服13812345678"), {},
       eightOnes + QStringList{"13812345678"}, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CustomMethod::addHttpArr(c.text), c.links) << c.what;
    EXPECT_EQ(CustomMethod::addPhoneNumArr(c.text), c.phones) << c.what;
    EXPECT_EQ(CustomMethod::addEmailArr(c.text), c.emails) << c.what;
  }
}

TEST(CustomMethodTest, EmojiMarkersKnownToTheTableBecomeImageTags) {
  const QMap<QString, QString> table{{QStringLiteral("[微笑]"), QStringLiteral("smile.gif")}};
  EXPECT_EQ(CustomMethod::transformString(QStringLiteral("a[微笑]b[哭]c[微笑]"), table),
            QStringLiteral("a<img src='smile.gif' width='16' height='16'>b[哭]c<img src='smile.gif' width='16' "
                           "height='16'>"));
  EXPECT_EQ(CustomMethod::transformString(QStringLiteral("no markers"), table), QStringLiteral("no markers"));
}

TEST(RichTextLabelTest, PlacesOnlyItsOwnPicturesAndOnlyFromResources) {
  // Two bubbles converted by one parser: each label gets its own records.
  MarkupParser parser;
  const AttributedString first = parser.attrStringFromMarkup(QStringLiteral("ab<img src='x.gif' width='16' height='16'>"));
  const AttributedString second = parser.attrStringFromMarkup(QStringLiteral("<img src='y.gif' width='20' height='10'>z"));
  RichTextLabel label(QRectF(0, 0, 10, 10));
  label.setAttributedText(second);
  label.setImages({{QStringLiteral("y.gif"), parser.images[1].value("location").toInt()}});
  label.sizeToFitWidth(631);
  const QList<RichTextLabel::PlacedImage> placed = label.placedImages();
  ASSERT_EQ(placed.size(), 1);
  EXPECT_EQ(placed[0].fileName, QStringLiteral("y.gif"));
  EXPECT_EQ(placed[0].frame.size(), QSizeF(20, 10));
  EXPECT_NEAR(placed[0].frame.x(), 0, 0.5);
  // The whole list handed over would place the first bubble's picture at
  // index 2 of this text, where there is no placeholder: it is skipped.
  label.setImages({{QStringLiteral("x.gif"), 2}, {QStringLiteral("y.gif"), 0}});
  EXPECT_EQ(label.placedImages().size(), 1);
  // drawImage adds a picture view per placed image; a name outside the resources shows nothing.
  label.setImages({{QStringLiteral("../../../etc/hostname"), 0}});
  CustomMethod::drawImage(&label);
  const QList<GifView*> gifs = label.findChildren<GifView*>();
  ASSERT_EQ(gifs.size(), 1);
  EXPECT_FALSE(gifs[0]->hasPicture());
}

TEST(RichTextLabelTest, LinksAnswerTapsAtTheirText) {
  AttributedString s;
  s.append(QStringLiteral("看 http://a.cn 吧"));
  RichTextLabel label(QRectF(0, 0, 10, 10));
  label.setAttributedText(s);
  label.addCustomLink(QUrl(QStringLiteral("http://a.cn")), 2, 11);
  label.addCustomLink(QUrl(QStringLiteral("http://out.of.range")), 10, 40);  // ignored
  label.sizeToFitWidth(631);
  ASSERT_EQ(label.links().size(), 1);
  EXPECT_EQ(label.linkAt(QPointF(2, label.height() / 2)).url, QUrl());
  const QRectF r(0, 0, label.width(), label.height());
  QUrl hit;
  for (qreal x = 0; x < r.width() && hit.isEmpty(); x += 2) hit = label.linkAt(QPointF(x, r.height() / 2)).url;
  EXPECT_EQ(hit, QUrl(QStringLiteral("http://a.cn")));
}

TEST(RichTextLabelTest, ALongLinkAndManyRunsAreLaidOutQuickly) {
  // A pasted text: one link of 100000 characters, or 1000 links among 40000
  // characters. Laid out again after every run, with every character's
  // format made and compared (the long link's address made again at each of
  // its characters), they took 15 and 21 seconds; laid out once, with a
  // format a run, some 600 and 30 milliseconds. The ceilings leave room for
  // a loaded machine.
  struct Case {
    const char* what;
    QString text;
    QList<std::pair<int, int>> links;  // start, length
    qint64 ceilingMs;
  };
  const QString longLink = QStringLiteral("http://a.cn/") + QString(100000, QLatin1Char('x'));
  QString linked;
  QList<std::pair<int, int>> manyLinks;
  for (int i = 0; i < 1000; ++i) {
    linked += QStringLiteral("看看这个 ");
    const QString url = QStringLiteral("http://a.cn/%1").arg(i, 6, 10, QLatin1Char('0'));
    manyLinks.append({int(linked.size()), int(url.size())});
    linked += url + QStringLiteral(" 好听的故事。");
  }
  const Case cases[] = {
      {"one long link", QStringLiteral("看 ") + longLink, {{2, int(longLink.size())}}, 6000},
      {"1000 links", linked, manyLinks, 1000},
  };
  for (const Case& c : cases) {
    QElapsedTimer t;
    t.start();
    AttributedString s;
    s.append(c.text);
    RichTextLabel label(QRectF(0, 0, 10, 10));
    label.setAttributedText(s);
    for (const auto& [start, length] : c.links)
      label.addCustomLink(QUrl(c.text.mid(start, length)), start, length);
    label.sizeToFitWidth(631);
    EXPECT_EQ(label.links().size(), c.links.size()) << c.what;
    EXPECT_GT(label.height(), 100) << c.what;
    EXPECT_LT(t.elapsed(), c.ceilingMs) << c.what;
  }
}

TEST(GifViewTest, PlaysGifDataAndShowsNothingForOtherBytes) {
  // A one-pixel GIF.
  static const unsigned char kGif[] = {0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 0x01, 0x00, 0x01, 0x00, 0x80, 0x00,
                                       0x00, 0xff, 0x00, 0x00, 0x00, 0x00, 0x00, 0x21, 0xf9, 0x04, 0x01, 0x00,
                                       0x00, 0x00, 0x00, 0x2c, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00,
                                       0x00, 0x02, 0x02, 0x44, 0x01, 0x00, 0x3b};
  GifView good(QRectF(0, 0, 16, 16), QByteArray(reinterpret_cast<const char*>(kGif), sizeof kGif));
  EXPECT_TRUE(good.hasPicture());
  EXPECT_FALSE(good.currentPixmap().isNull());
  GifView bad(QRectF(0, 0, 16, 16), QByteArrayLiteral("not a picture"));
  EXPECT_FALSE(bad.hasPicture());
}
