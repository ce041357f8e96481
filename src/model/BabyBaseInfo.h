#pragma once
#include <QImage>
#include <QString>
#include <memory>

// The child's profile as the profile form hands it over on confirmation.
class BabyBaseInfo {
 public:
  BabyBaseInfo() = default;
  BabyBaseInfo(const QString& name, const QString& gender, const QString& birthday, const QImage& headIcon)
      : babyName(name), babyGender(gender), babyBirthday(birthday), babyHeadIcon(headIcon) {}

  static std::shared_ptr<BabyBaseInfo> initBabyBaseInfoWithName(const QString& name, const QString& gender,
                                                                const QString& birthday, const QImage& headIcon) {
    return std::make_shared<BabyBaseInfo>(name, gender, birthday, headIcon);
  }

  QString babyName;      // nickname
  QString babyGender;    // "1" boy, "2" girl
  QString babyBirthday;  // "yyyy-MM-dd"
  QImage babyHeadIcon;   // the chosen avatar picture
};

using BabyBaseInfoPtr = std::shared_ptr<BabyBaseInfo>;
