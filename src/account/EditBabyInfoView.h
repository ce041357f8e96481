#pragma once
#include <QImage>
#include <QPointer>
#include <QStringList>

#include "model/BabyBaseInfo.h"
#include "platform/ui/TableView.h"
#include "platform/ui/View.h"

class ActionSheet;
class Button;
class DatePickerViewController;
class ImageView;
class Popover;
class TextField;
class ViewController;

// The owner of the child profile form.
class EditBabyInfoViewDelegate {
 public:
  virtual ~EditBabyInfoViewDelegate() = default;
  virtual void editOKAction(const BabyBaseInfo&) {}
  virtual void cancelAction() {}
  virtual void showEditView() {}
};

// The child profile form: picture (camera or album), nickname, birthday and
// sex. Style 0 is the pane layout (820 x 624, "取消" and "保存"), style 1 the
// card of the profile completion (440 x 525, "保存" only). It checks the
// nickname and hands a BabyBaseInfo to its owner; it never talks to the server
// and never writes settings or files.
class EditBabyInfoView : public View, public TableViewDataSource, public TableViewDelegate {
  Q_OBJECT
 public:
  // What the form starts from: the child kept on the device (its name, sex,
  // birthday and picture), or nothing of it (a family without a child yet:
  // "宝贝", the birthday four years back, a boy, the default picture).
  enum class Start { Stored, Blank };
  explicit EditBabyInfoView(quint64 style, QWidget* parent = nullptr, Start start = Start::Stored);
  ~EditBabyInfoView() override;

  quint64 style = 0;
  EditBabyInfoViewDelegate* delegate = nullptr;
  QPointer<QObject> delegateObject;  // the owner's lifetime, when it is a QObject
  void setDelegate(EditBabyInfoViewDelegate* d, QObject* owner = nullptr) {
    delegate = d;
    delegateObject = owner;
  }

  QString kid_name, kid_birthday, kid_sex;
  QImage sharkenImage;     // a picture taken or chosen here, 172 x 172
  QString babyIcon_nomal;  // "boyIcon" or "girlIcon"
  QPointer<ImageView> babyFaceImg;
  QPointer<Button> babyFaceRing, photo;
  QPointer<TextField> babyNameTF;
  QPointer<Button> babyAgeBtn, boyRadioBtn, girlRadioBtn;
  QPointer<Button> okButton, cancelButton;
  QPointer<TableView> editBabyInfoTable;
  QStringList tableArray;
  QFont babyFont;
  qreal tableCellH = 75;
  QPointer<DatePickerViewController> datePickerVC;
  QPointer<Popover> popover;
  QPointer<ActionSheet> photoMenu;
  QString lastMessage;  // the last check message shown (tests)

  void changeBabyfaceAction();
  void changeAge(Button* sender);
  void changeSex(Button* sender);
  void okAction();
  void cancelAction();
  void resendRequest();
  bool matchBabyInfo();
  // The nickname rule: 2 to 10 UTF-16 units of CJK ideographs, letters and
  // digits. Answers the message for a name that breaks it, else empty.
  static QString nicknameProblem(const QString& name);
  static QString NSDateToNSString(const QDate& date);
  // The picture menu's choice (0 camera, 1 album), acted on in a later turn.
  void photoMenuClicked(int index);
  void takePhoto();
  void choosePhoto();
  // An edited picture from a picker; fromAlbum squares it first.
  void chooseImg(const QImage& edited, bool fromAlbum);
  static QImage scaleToSize(const QImage& image, const QSize& size);
  // The action sheet of the picture; its entries follow what the device has.
  void showPhotoMenu(QWidget* anchor);

  qint64 numberOfRowsInSection(TableView*, qint64) override { return 3; }
  TableViewCell* cellForRowAtIndexPath(TableView*, const IndexPath&) override;

 private:
  bool blank_ = false;
  void showMessage(const QString& text);
  void applySex(const QString& sex);
  QString sexImage(const QString& colour) const;
};
