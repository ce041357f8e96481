/*
 * Shows a bundled plain-text resource as a scrolling page under a title strip. The constructor
 * keeps the title and the resource's base name; loadView builds the pane, then addTextWithFile
 * looks the text up through readTextResource and lays it out. The scroll view and the label are
 * made only when some text was found, so their guarded pointers stay null otherwise.
 */
#include "settings/AboutTextViewController.h"

#include <QFile>
#include <QLocale>

#include "platform/services/Analytics.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/UIColor.h"
#include "platform/ui/UIFont.h"
#include "views/VKPushedView.h"

AboutTextViewController::AboutTextViewController(const QString& title, const QString& file, QObject* parent)
    : ViewController(parent), titleStr(title), fileName(file) {
  setTitle(title);
}

QString AboutTextViewController::readTextResource(const QString& name) {
  // A slash would let the name pick another folder, so such a name gives an empty text, as an
  // empty name does.
  if (name.isEmpty() || name.contains(QLatin1Char('/'))) return {};
  QStringList candidates;
  const QStringList languages = QLocale::system().uiLanguages();
  if (!languages.isEmpty()) {
    const QString first = languages.first();
    candidates << QStringLiteral(":/text/%1/%2.txt").arg(first, name);
    // For a first language "zh-Hans-CN" the order tried is that full tag, then "zh", then the file
    // outside the language folders. A tag without a hyphen equals its base and is not tried twice.
    const QString base = first.section(QLatin1Char('-'), 0, 0);
    if (base != first) candidates << QStringLiteral(":/text/%1/%2.txt").arg(base, name);
  }
  candidates << QStringLiteral(":/text/%1.txt").arg(name);
  for (const QString& path : candidates) {
    QFile f(path);
    if (f.open(QIODevice::ReadOnly)) return QString::fromUtf8(f.readAll());
  }
  return {};
}

void AboutTextViewController::loadView() {
  auto* box = new VKPushedView(QRectF(0, 0, 820, 720), titleStr);
  box->setObjectName(QStringLiteral("aboutTextPane"));
  box->setBackgroundColor(UIColor::white());
  // Set before the text is added, because addTextWithFile takes its parent and size from view().
  setView(box);
  addTextWithFile(fileName);
}

void AboutTextViewController::addTextWithFile(const QString& name) {
  const QString text = readTextResource(name);
  if (text.isEmpty()) return;
  QWidget* box = view();
  const qreal width = box->width() - 40;
  // The text scrolls within the box below the title strip when it is longer
  // than the page.
  textScroll = new ScrollView(QRectF(0, 60, box->width(), box->height() - 60), box);
  textScroll->setObjectName(QStringLiteral("textScroll"));
  textScroll->setBackgroundColor(UIColor::clear());
  textScroll->setShowsVerticalScrollIndicator(true);
  textLabel = new Label(QRectF(20, 10, width, 10), textScroll->contentView());
  textLabel->setObjectName(QStringLiteral("textLabel"));
  textLabel->setFont(UIFont::systemFont(18));
  textLabel->setTextColor(UIColor::grey(0.52));
  textLabel->setNumberOfLines(0);
  textLabel->setTextAlignment(Qt::AlignLeft | Qt::AlignTop);
  textLabel->setBackgroundColor(UIColor::clear());
  textLabel->setText(text);
  // The width is fixed at 820 - 40 = 780, and the label, which has no line limit, tells how high
  // the wrapped text gets.
  const qreal height = textLabel->sizeThatFits(QSize(int(width), 100000)).height();
  View::setFrameOf(textLabel, QRectF(20, 10, width, height));
  textLabel->show();
  // 10 points above the text and 20 below it: a text 900 high gives 930, more than the 660 of the
  // scroll view, and scrolls.
  textScroll->setContentSize(QSizeF(box->width(), height + 30));
  textScroll->show();
}

void AboutTextViewController::viewWillAppear(bool) { Analytics::beginLogPageView(QStringLiteral("AboutTextViewController")); }

void AboutTextViewController::viewWillDisappear(bool) {
  Analytics::endLogPageView(QStringLiteral("AboutTextViewController"));
}
