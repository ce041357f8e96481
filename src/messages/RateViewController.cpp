/*
 * Draws a dimmed page with a card of three buttons and turns the chosen one into an answer for
 * RatingPrompt. loadView builds the card and connects each button to its handler. The three
 * handlers share one order: hand over the answer (1 for rating, 2 for later, 0 for feedback),
 * close the page through dismissPage, and log an event last. Rating may also open an external
 * address, and feedback pushes a chat pane onto the app's stack.
 */
#include "messages/RateViewController.h"

#include <QUrl>

#include "app/AppDelegate.h"
#include "messages/FeedbackController.h"
#include "platform/services/Analytics.h"
#include "platform/services/RatingPrompt.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/StackedViewController.h"
#include "platform/ui/UIColor.h"
#include "platform/ui/UIFont.h"
#include "platform/ui/UIImage.h"

RateViewController::RateViewController(QObject* parent) : ViewController(parent) {
  setTitle(QStringLiteral("给我们评分"));
}

void RateViewController::loadView() {
  auto* v = new View(QRectF(0, 0, 1024, 768));
  v->setObjectName(QStringLiteral("ratePage"));
  v->setBackgroundColor(UIColor::grey(0, 0.5));

  // Centred on the 1024 by 768 page: (1024 - 500) / 2 = 262 and (768 - 460) / 2 = 154. The frames
  // of everything inside are relative to the card.
  auto* card = new View(QRectF(262, 154, 500, 460), v);
  card->setObjectName(QStringLiteral("rateCard"));
  card->setBackgroundColor(UIColor::white());
  card->setCornerRadius(24);
  auto* band = new View(QRectF(0, 0, 500, 118), card);
  band->setBackgroundColor(UIImage::paletteColor(QStringLiteral("sky")));
  band->setCornerRadius(24);
  // Only the upper corners follow the card's radius; the lower edge stays straight across the
  // card.
  band->setRoundedCorners(View::TopLeftCorner | View::TopRightCorner);
  // Centred on the card, (500 - 132) / 2 = 184, and reaching from y 40 to 172, which is 54 below
  // the band. It has to be created after the band to be drawn over it.
  auto* picture = new ImageView(QRectF(184, 40, 132, 132), card);
  picture->setImage(UIImage::named(QStringLiteral("rateApp_picture")));

  auto* title = new Label(QRectF(30, 188, 440, 36), card);
  title->setObjectName(QStringLiteral("rateTitle"));
  title->setText(QStringLiteral("喜欢我们的故事吗？"));
  title->setFont(UIFont::boldSystemFont(24));
  title->setTextColor(UIImage::paletteColor(QStringLiteral("ink")));
  title->setTextAlignment(Qt::AlignCenter);
  auto* message = new Label(QRectF(40, 226, 420, 52), card);
  message->setText(QStringLiteral("打个分鼓励一下吧，我们会讲更多好故事！"));
  message->setFont(UIFont::systemFont(17));
  message->setTextColor(UIImage::paletteColor(QStringLiteral("greyDark")));
  message->setNumberOfLines(2);
  message->setTextAlignment(Qt::AlignCenter);

  // Creates a button on the card. Half the height as corner radius gives round ends whatever the
  // size: 25 for the 50 high button, 23 for the 46 high ones.
  auto makeButton = [card](const QRectF& frame, const QString& name, const QString& text, const QString& fill,
                           const QColor& textColor) {
    auto* b = new Button(frame, card);
    b->setObjectName(name);
    b->setTitle(text);
    b->setTitleColor(textColor);
    b->setTitleFont(UIFont::boldSystemFont(19));
    b->setBackgroundColor(UIImage::paletteColor(fill));
    b->setCornerRadius(frame.height() / 2);
    return b;
  };
  Button* rate = makeButton(QRectF(90, 296, 320, 50), QStringLiteral("rateButton"), QStringLiteral("好评鼓励"),
                            QStringLiteral("orange"), UIColor::white());
  // The two lower buttons fill the width of the upper one, x 90 to 410: this one ends at 240, the
  // next starts at 260, leaving a gap of 20.
  Button* later = makeButton(QRectF(90, 362, 150, 46), QStringLiteral("laterButton"), QStringLiteral("以后再说"),
                             QStringLiteral("skyLight"), UIImage::paletteColor(QStringLiteral("greyDark")));
  Button* feedback = makeButton(QRectF(260, 362, 150, 46), QStringLiteral("feedbackButton"), QStringLiteral("我要吐槽"),
                                QStringLiteral("skyLight"), UIImage::paletteColor(QStringLiteral("tealDark")));
  // The actions go through a weak pointer, so a tap delivered after the page is destroyed is
  // ignored.
  QPointer<RateViewController> self(this);
  rate->addTarget(this, [self](Button* b) {
    if (self) self->rateButtonTaped(b);
  });
  later->addTarget(this, [self](Button* b) {
    if (self) self->laterButtonTaped(b);
  });
  feedback->addTarget(this, [self](Button* b) {
    if (self) self->feedbackButtonTaped(b);
  });
  setView(v);
}

void RateViewController::viewWillAppear(bool) {
  // The screen below stays visible through the page and the navigation
  // controller that holds it.
  if (NavigationController* nav = navigationController())
    if (auto* navView = qobject_cast<View*>(nav->view())) navView->setBackgroundColor(UIColor::clear());
}

// Inside a navigation controller it is that controller which was presented, so it is the one to
// dismiss; otherwise the page itself. Without a presenter the call does nothing.
void RateViewController::dismissPage() {
  ViewController* presented = navigationController() ? static_cast<ViewController*>(navigationController()) : this;
  if (presented->presentingViewController()) presented->dismissViewControllerAnimated(true);
}

void RateViewController::rateButtonTaped(Button*) {
  // The address is opened only when userAnswered returns true; the page closes and the event is
  // logged either way.
  if (RatingPrompt::userAnswered(1)) AppDelegate::openExternalUrl(QUrl(RatingPrompt::storeUrl()));
  dismissPage();
  Analytics::event(QStringLiteral("alert_commentapp"), QStringLiteral("comment"));
}

void RateViewController::laterButtonTaped(Button*) {
  RatingPrompt::userAnswered(2);
  dismissPage();
  Analytics::event(QStringLiteral("alert_commentapp"), QStringLiteral("later"));
}

void RateViewController::feedbackButtonTaped(Button*) {
  RatingPrompt::userAnswered(0);
  // The page is dismissed before the chat is pushed, because the chat goes onto the stack of the
  // screen below. Without such a stack the push is skipped, but the answer and the event are still
  // recorded.
  dismissPage();
  if (StackedViewController* stack = AppDelegate::shared()->psstackedVC)
    stack->pushViewController(new FeedbackController(QRect(0, 0, 820, 624)), nullptr, true);
  Analytics::event(QStringLiteral("alert_commentapp"), QStringLiteral("feedback"));
}
