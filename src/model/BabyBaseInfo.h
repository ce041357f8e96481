#pragma once
#include <QImage>
#include <QString>

// The child's profile being saved: name, sex code ("1" boy, "2" girl),
// birthday "yyyy-MM-dd" and picture (may be absent). The values are stored
// as given; an absent value stays absent.
class BabyBaseInfo {
 public:
  BabyBaseInfo() = default;
  static BabyBaseInfo initBabyBaseInfoWithName(const QString& name, const QString& gender, const QString& birthday,
                                               const QImage& headIcon) {
    BabyBaseInfo info;
    info.babyName = name;
    info.babyGender = gender;
    info.babyBirthday = birthday;
    info.babyHeadIcon = headIcon;
    return info;
  }
  void setBabyHeadIcon(const QImage& icon) { babyHeadIcon = icon; }

  QString babyName;
  QString babyGender;
  QString babyBirthday;
  QImage babyHeadIcon;  // null: no picture
};
