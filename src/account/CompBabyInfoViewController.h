#pragma once
#include "account/UserBaseController.h"

// NOT_BUILT_YET: the complete-the-child's-profile screen of the log-in dialog.
// Until it is built it shows the plain "not available yet" notice in the
// dialog's panel, titled "完善宝贝信息"; its close button closes the dialog.
class CompBabyInfoViewController : public UserBaseController {
  Q_OBJECT
 public:
  explicit CompBabyInfoViewController(QObject* parent = nullptr);

 protected:
  void viewDidLoad() override;
};
