/*
 * Builds the form for a child's picture, nickname, birthday and sex, and hands the result to a
 * delegate as a BabyBaseInfo. The constructor picks the starting values and lays out the form, and
 * the table fetches its rows from cellForRowAtIndexPath, whose controls are kept in members. A
 * typed name and a picked birthday stay in their controls until okAction has matchBabyInfo check
 * and copy them, while sex and picture are taken over at once. The popover, the photo menu and the
 * image picker answer through callbacks that hold the form by QPointer, as it may be gone by then.
 */
#include "account/EditBabyInfoView.h"
#include "account/AccountLook.h"

#include <QFile>
#include <QPainter>
#include <QRegularExpression>
#include <QTimer>

#include "account/VKRoundCornerButton.h"
#include "account/DatePickerViewController.h"
#include "app/AppDelegate.h"
#include "platform/UserDefaults.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImagePickerController.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Popover.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/TapGestureRecognizer.h"
#include "platform/ui/TextField.h"
#include "platform/ui/UIColor.h"
#include "platform/ui/UIFont.h"
#include "platform/ui/UIImage.h"
#include "store/QivConfigUtil.h"
#include "store/QivFileUtil.h"

namespace {
QString stored(const char* key) { return UserDefaults::standard().stringForKey(QString::fromLatin1(key)); }
const QString kTakePhoto = QStringLiteral("拍照");
const QString kAlbum = QStringLiteral("本地相册");
}  // namespace

// Style 0 is the wide pane with a cancel button; other styles give the narrow dialog with smaller
// fonts and rows. With Start::Blank nothing stored on the device is read, neither the texts nor
// the picture, and the defaults below apply.
EditBabyInfoView::EditBabyInfoView(quint64 formStyle, QWidget* parent, Start start)
    : View(parent), style(formStyle), blank_(start == Start::Blank) {
  setObjectName(QStringLiteral("editBabyInfoView"));
  const bool pane = style == 0;
  setFrame(pane ? QRectF(0, 0, 820, 624) : QRectF(0, 50, 440, 525));
  setBackgroundColor(UIColor::clear());
  babyFont = pane ? UIFont::systemFont(20) : UIFont::boldSystemFont(17);
  tableCellH = pane ? 75 : 55;
  const qreal buttonH = pane ? 65 : 50;
  tableArray = {QStringLiteral("宝贝昵称："), QStringLiteral("宝贝生日："), QStringLiteral("宝贝性别：")};

  if (!blank_) {
    kid_name = stored(QivConfigUtil::kKidNickname);
    kid_birthday = stored(QivConfigUtil::kKidBirthday);
  }
  if (kid_name.isEmpty()) kid_name = QStringLiteral("宝贝");
  if (kid_birthday.isEmpty()) kid_birthday = QivConfigUtil::fourYearsAgoDate();
  // "1" stands for a boy and "2" for a girl. The key is tested for existence first, so a device
  // that has stored no gender starts with a boy.
  kid_sex = !blank_ && UserDefaults::standard().contains(QString::fromLatin1(QivConfigUtil::kKidGender))
                ? stored(QivConfigUtil::kKidGender)
                : QStringLiteral("1");
  babyIcon_nomal = kid_sex == QLatin1String("2") ? QStringLiteral("girlIcon") : QStringLiteral("boyIcon");

  // s is the side of the round picture, two rows and 14 more: 2 * 75 + 14 = 164 in the pane, 2 *
  // 55 + 14 = 124 in the dialog.
  const qreal W = width(), h = tableCellH, s = 2 * h + 14;
  babyFaceImg = new ImageView(QRectF((W - s) / 2, 44, s, s), this);
  babyFaceImg->setObjectName(QStringLiteral("babyFaceImg"));
  babyFaceImg->setCornerRadius(s / 2);
  babyFaceImg->setContentMode(ImageView::ContentMode::ScaleAspectFill);
  AppDelegate* app = AppDelegate::shared();
  const QImage child = app && !blank_ ? app->childPicture() : QImage();
  babyFaceImg->setImage(!child.isNull() ? QPixmap::fromImage(child) : UIImage::named(babyIcon_nomal));
  // The ring is 8 larger than the picture and starts 4 further left and up, so it shows as an even
  // rim. In the pane the picture is at x 328 with width 164, the ring at x 324 with width 172. The
  // ring is created after the picture and so lies above it and takes the taps.
  babyFaceRing = new Button(QRectF((W - s - 8) / 2, 40, s + 8, s + 8), this);
  babyFaceRing->setObjectName(QStringLiteral("babyFaceRing"));
  babyFaceRing->setImage(UIImage::named(QStringLiteral("more_babyface_bg"), QSize(int(s + 8), int(s + 8))));
  babyFaceRing->addTarget(this, [this](Button*) { changeBabyfaceAction(); });
  // Places the camera badge at the ring's lower right. In the pane x is 172 + 324 - 44 = 452 and y
  // is 172 + 40 - 45 = 167, so its bottom edge, 212, meets the ring's.
  photo = new Button(QRectF((s + 8) + (W - s - 8) / 2 - 44, (s + 8) + 40 - 45, 45, 45), this);
  photo->setObjectName(QStringLiteral("photo"));
  photo->setBackgroundImage(UIImage::named(QStringLiteral("more_photo")));
  photo->addTarget(this, [this](Button*) { changeBabyfaceAction(); });

  // N is the table's width and follows the row height: 7 * 75 - 45 = 480 in the pane, 7 * 55 - 45
  // = 340 in the dialog. The height of 3 * h fits the three rows exactly, which is why scrolling
  // can be off.
  const qreal N = 7 * h - 45;
  editBabyInfoTable = new TableView(QRectF((W - N) / 2, 44 + s + 20, N, 3 * h), this);
  editBabyInfoTable->setObjectName(QStringLiteral("editBabyInfoTable"));
  editBabyInfoTable->setBackgroundColor(UIColor::clear());
  editBabyInfoTable->setSeparatorStyle(TableView::SeparatorStyle::None);
  editBabyInfoTable->setScrollEnabled(false);
  editBabyInfoTable->setRowHeight(h);
  editBabyInfoTable->setDataSource(this);
  editBabyInfoTable->setTableDelegate(this);
  editBabyInfoTable->reloadData();

  const QRectF t = editBabyInfoTable->geometry();
  // Used by the pane alone: the table ends at 228 + 225 = 453, so its buttons start at 453 + 1 +
  // 65 - 5 = 514. The dialog centres its single button on y 412 instead.
  const qreal buttonY = t.bottom() + 1 + buttonH - 5;
  if (pane) {
    cancelButton = roundButton(QRectF(t.x(), buttonY, 200, buttonH), 1, QStringLiteral("取消"), this);
    cancelButton->setObjectName(QStringLiteral("cancelButton"));
    cancelButton->addTarget(this, [this](Button*) { cancelAction(); });
    okButton = roundButton(QRectF(t.x() + t.width() - 200, buttonY, 200, buttonH), 0, QStringLiteral("保存"), this);
  } else {
    okButton = roundButton(QRectF(t.center().x() - 100, 412 - buttonH / 2, 200, buttonH), 0,
                                  QStringLiteral("保存"), this);
  }
  okButton->setObjectName(QStringLiteral("okButton"));
  okButton->addTarget(this, [this](Button*) { okAction(); });

  // A tap on the form outside its fields ends the typing of the nickname.
  addGestureRecognizer(this, new TapGestureRecognizer([this](TapGestureRecognizer*) { resendRequest(); }));
}

// The popover and the photo menu are closed with the form, without animation. The menu gets index
// -1, which its click handler ignores as no choice.
EditBabyInfoView::~EditBabyInfoView() {
  if (popover) popover->dismissPopoverAnimated(false);
  if (photoMenu) photoMenu->dismissWithClickedButtonIndex(-1, false);
}

QString EditBabyInfoView::sexImage(const QString& colour) const {
  return QStringLiteral("more_sex_%1_%2").arg(colour, style == 0 ? QStringLiteral("big") : QStringLiteral("small"));
}

// Each row has an identifier of its own, so a reused cell already carries the right controls and
// is returned untouched. When a cell has to be made anew, the existing control is put into it,
// which keeps a typed name or picked date instead of going back to the starting value.
TableViewCell* EditBabyInfoView::cellForRowAtIndexPath(TableView* table, const IndexPath& path) {
  const QString id = QStringLiteral("editRow%1").arg(path.row);
  TableViewCell* cell = table->dequeueReusableCellWithIdentifier(id);
  if (cell) return cell;
  cell = new TableViewCell(TableViewCell::Style::Default, id);
  cell->setObjectName(id);
  cell->setSelectionStyle(TableViewCell::SelectionStyle::None);
  cell->setBackgroundColor(UIColor::clear());
  const qreal w = table->width(), h = tableCellH;
  // The columns are set from the table's middle: at width 480 the caption spans 120 to 220 and the
  // value starts at 230; at width 340 they are 50 to 150 and 160.
  const qreal captionX = w / 2 - 120;
  auto* caption = new Label(QRectF(captionX, 0, 100, h), cell->contentView());
  caption->setText(tableArray.value(int(path.row)));
  caption->setFont(babyFont);
  caption->setTextColor(UIColor::rgbF(0, 0.63, 0.64));
  caption->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
  auto* line = new View(QRectF(0, h - 1, w, 1), cell->contentView());
  line->setBackgroundColor(UIColor::rgb255(24, 201, 214));
  const qreal x0 = captionX + 110;
  const QColor valueColour = UIColor::rgb255(187, 187, 187);
  if (path.row == 0) {
    if (!babyNameTF) {
      babyNameTF = new TextField(QRectF(x0, 0, w - x0, h));
      babyNameTF->setObjectName(QStringLiteral("babyNameTF"));
      babyNameTF->setBorderStyle(TextField::BorderStyle::None);
      babyNameTF->setBackgroundColor(UIColor::clear());
      babyNameTF->setText(kid_name);
      babyNameTF->setPlaceholderText(QStringLiteral("2~10位中英文字符"));
      babyNameTF->setTextColor(valueColour);
      babyNameTF->setFont(babyFont);
    }
    View::addSubviewTo(cell->contentView(), babyNameTF);
  } else if (path.row == 1) {
    if (!babyAgeBtn) {
      babyAgeBtn = new Button(QRectF(x0, 0, w - x0, h));
      babyAgeBtn->setObjectName(QStringLiteral("babyAgeBtn"));
      babyAgeBtn->setBackgroundColor(UIColor::clear());
      babyAgeBtn->setContentHorizontalAlignment(Qt::AlignLeft);
      babyAgeBtn->setTitle(kid_birthday);
      babyAgeBtn->setTitleColor(valueColour);
      babyAgeBtn->setTitleFont(babyFont);
      babyAgeBtn->addTarget(this, [this](Button* b) { changeAge(b); });
    }
    View::addSubviewTo(cell->contentView(), babyAgeBtn);
  } else {
    if (!boyRadioBtn) {
      // Captures by reference are fine here because makeRadio is called only within this branch;
      // the click handler, which outlives it, captures just the form.
      auto makeRadio = [&](const QRectF& frame, const QString& title, const QString& selectedColour,
                           const QColor& selectedTitle) {
        auto* b = new Button(frame);
        b->setTitle(title);
        b->setTitleFont(babyFont);
        b->setImage(UIImage::named(sexImage(QStringLiteral("grey"))), Button::Normal);
        b->setImage(UIImage::named(sexImage(selectedColour)), Button::Selected);
        b->setTitleColor(UIColor::rgbF(0.78, 0.78, 0.78), Button::Normal);
        b->setTitleColor(selectedTitle, Button::Selected);
        b->setAdjustsImageWhenHighlighted(false);
        b->addTarget(this, [this](Button* sender) { changeSex(sender); });
        return b;
      };
      // The radio buttons scale with the row: in the pane the boy's runs from 215 to 315 and the
      // girl's, after a gap of 10, from 325 to 425.
      boyRadioBtn = makeRadio(QRectF(x0 - h / 5, 0, h + 25, h), QStringLiteral("  男孩"), QStringLiteral("blue"),
                              UIColor::rgbF(0, 0.84, 0.85));
      boyRadioBtn->setObjectName(QStringLiteral("boyRadioBtn"));
      girlRadioBtn = makeRadio(QRectF(x0 - h / 5 + h + 25 + 10, 0, h + 25, h), QStringLiteral("  女孩"),
                               QStringLiteral("red"), UIColor::rgbF(1, 0.6, 0.72));
      girlRadioBtn->setObjectName(QStringLiteral("girlRadioBtn"));
      // Both are compared exactly, so a stored value other than "1" or "2" leaves neither
      // selected.
      boyRadioBtn->setSelected(kid_sex == QLatin1String("1"));
      girlRadioBtn->setSelected(kid_sex == QLatin1String("2"));
    }
    View::addSubviewTo(cell->contentView(), boyRadioBtn);
    View::addSubviewTo(cell->contentView(), girlRadioBtn);
  }
  return cell;
}

// --- checks and saving --------------------------------------------------------------------

QString EditBabyInfoView::nicknameProblem(const QString& name) {
  if (name.size() < 2) return QStringLiteral("宝贝昵称长度不能小于2位");
  if (name.size() > 10) return QStringLiteral("宝贝昵称长度不能大于10位");
  static const QRegularExpression allowed(
      QStringLiteral("^[\\x{4E00}-\\x{9FA5}\\x{F900}-\\x{FA2D}A-Za-z0-9]+$"));
  if (!allowed.match(name).hasMatch()) return QStringLiteral("宝贝小名只能由英文字母、数字或汉字组成");
  return {};
}

void EditBabyInfoView::showMessage(const QString& text) {
  lastMessage = text;
  // An earlier message is removed first, so quick repeated taps do not pile up messages.
  ProgressHUD::hideHUDForView(this, false);
  ProgressHUD* hud = ProgressHUD::showHUDAddedTo(this, false);
  hud->setMode(ProgressHUD::Mode::Text);
  hud->setLabelText(text);
  hud->hide(true, 1.0);
}

// Checks the nickname and, only if it is valid, copies name and birthday from the controls into
// the members. On failure the members keep their old values and the user sees the reason. Before
// the table has built the controls, the starting values are used.
bool EditBabyInfoView::matchBabyInfo() {
  const QString name = babyNameTF ? babyNameTF->text() : kid_name;
  const QString problem = nicknameProblem(name);
  if (!problem.isEmpty()) {
    showMessage(problem);
    return false;
  }
  kid_name = name;
  if (babyNameTF) babyNameTF->clearFocus();
  // The button's title is where a picked birthday is kept, so it is read back from there.
  if (babyAgeBtn) kid_birthday = babyAgeBtn->titleForState(Button::Normal);
  return true;
}

void EditBabyInfoView::okAction() {
  if (!matchBabyInfo()) return;
  if (!delegate) return;
  // A newly chosen picture comes first. Otherwise the image on display is handed over, be it the
  // child's present picture or the boy or girl icon, so the head is empty only if nothing is
  // displayed.
  QImage head = sharkenImage;
  if (head.isNull() && babyFaceImg && !babyFaceImg->image().isNull()) head = babyFaceImg->image().toImage();
  delegate->editOKAction(BabyBaseInfo::initBabyBaseInfoWithName(kid_name, kid_sex, kid_birthday, head));
}

void EditBabyInfoView::cancelAction() {
  if (style == 0 && delegate) delegate->cancelAction();
}

// Only takes the focus from the nickname field; nothing is sent.
void EditBabyInfoView::resendRequest() {
  if (babyNameTF) babyNameTF->clearFocus();
}

QString EditBabyInfoView::NSDateToNSString(const QDate& date) { return DatePickerViewController::NSDateToNSString(date); }

// --- birthday and sex ----------------------------------------------------------------------

void EditBabyInfoView::changeAge(Button* sender) {
  if (!sender || !sender->parentWidget()) return;
  QPointer<EditBabyInfoView> self(this);
  DatePickerViewController::present(sender->titleForState(Button::Normal), sender->geometry(), sender->parentWidget(),
                                    int(Popover::ArrowDirection::Left), popover, datePickerVC,
                                    [self](const QDate& date) {
                                      if (self && self->babyAgeBtn) self->babyAgeBtn->setTitle(NSDateToNSString(date));
                                    });
}

// Any value but "1" counts as a girl here, which keeps exactly one of the two radio buttons
// selected.
void EditBabyInfoView::applySex(const QString& sex) {
  kid_sex = sex;
  const bool boy = sex == QLatin1String("1");
  if (boyRadioBtn) boyRadioBtn->setSelected(boy);
  if (girlRadioBtn) girlRadioBtn->setSelected(!boy);
  babyIcon_nomal = boy ? QStringLiteral("boyIcon") : QStringLiteral("girlIcon");
  // The icon follows the sex only while no real picture is in use. A picture chosen in this form
  // or saved on the device stays on display; a blank form disregards the saved file, as it may
  // belong to another child.
  const bool savedPicture =
      !blank_ && QFile::exists(QivFileUtil::documentDirectory() + QStringLiteral("/userBabyIcon.png"));
  if (!savedPicture && sharkenImage.isNull() && babyFaceImg) babyFaceImg->setImage(UIImage::named(babyIcon_nomal));
}

void EditBabyInfoView::changeSex(Button* sender) {
  applySex(sender == boyRadioBtn ? QStringLiteral("1") : QStringLiteral("2"));
}

// --- picture ---------------------------------------------------------------------------------

void EditBabyInfoView::showPhotoMenu(QWidget* anchor) {
  // Without a camera the menu offers the album only.
  QStringList entries;
  if (ImagePickerController::isSourceTypeAvailable(ImagePickerController::Source::Camera)) entries << kTakePhoto;
  entries << kAlbum;
  auto* sheet = new ActionSheet(QStringLiteral("修改头像"), QString(), QString(), entries);
  sheet->setObjectName(QStringLiteral("photoMenu"));
  QPointer<EditBabyInfoView> self(this);
  sheet->setOnClicked([self](ActionSheet* s, int index) {
    if (!self || index < 0) return;
    const QString entry = s->buttonTitleAtIndex(index);
    // The entry is recognised by its title, not its index, because the positions shift: without a
    // camera the album is at index 0 but must still give choice 1.
    const int choice = entry == kTakePhoto ? 0 : entry == kAlbum ? 1 : -1;
    // Acted on after the menu's own handling has returned.
    QTimer::singleShot(0, self, [self, choice] {
      if (self) self->photoMenuClicked(choice);
    });
  });
  photoMenu = sheet;
  // Without an anchor the menu points at the camera badge, and if that has no parent either it is
  // shown in the form itself.
  QWidget* at = anchor ? anchor : photo.data();
  if (at && at->parentWidget())
    sheet->showFromRect(at->geometry(), at->parentWidget(), true);
  else
    sheet->showInView(this);
}

void EditBabyInfoView::changeBabyfaceAction() { showPhotoMenu(photo); }

void EditBabyInfoView::photoMenuClicked(int index) {
  if (index == 0) takePhoto();
  else if (index == 1) choosePhoto();
}

void EditBabyInfoView::takePhoto() {
  // The camera is tested again because this method can be called without going through the menu.
  if (!ImagePickerController::isSourceTypeAvailable(ImagePickerController::Source::Camera)) return;
  QPointer<EditBabyInfoView> self(this);
  ImagePickerController::pick(ImagePickerController::Source::Camera, window(), [self](const QImage& edited) {
    // A null image means there is nothing to take over, and the present picture stays.
    if (self && !edited.isNull()) self->chooseImg(edited, false);
  });
}

void EditBabyInfoView::choosePhoto() {
  QPointer<EditBabyInfoView> self(this);
  ImagePickerController::pick(ImagePickerController::Source::PhotoLibrary, window(), [self](const QImage& edited) {
    if (self && !edited.isNull()) self->chooseImg(edited, true);
  });
}

// The image is stretched to fill the given size whatever its proportions. The fill is needed
// because a new QImage has undefined content, which would show through transparent parts of the
// picture.
QImage EditBabyInfoView::scaleToSize(const QImage& image, const QSize& size) {
  QImage out(size, QImage::Format_ARGB32_Premultiplied);
  out.fill(Qt::transparent);
  QPainter p(&out);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  p.drawImage(QRect(QPoint(0, 0), size), image);
  return out;
}

// Pictures from either source end as a 172 x 172 image in sharkenImage. From then on okAction
// sends that one, and applySex no longer replaces the display with an icon.
void EditBabyInfoView::chooseImg(const QImage& edited, bool fromAlbum) {
  if (edited.isNull()) return;
  QImage picture = edited;
  if (fromAlbum) {
    // A square canvas as high as the picture, the picture centred across it.
    const int side = edited.height();
    QImage canvas(side, side, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    QPainter p(&canvas);
    p.drawImage(0, 0, edited);
    p.drawImage((side - edited.width()) / 2, 0, edited);
    p.end();
    picture = canvas;
  }
  sharkenImage = scaleToSize(picture, QSize(172, 172));
  if (babyFaceImg) babyFaceImg->setImage(QPixmap::fromImage(sharkenImage));
}
