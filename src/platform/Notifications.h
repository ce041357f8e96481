/*
 * Gathers in one struct the names that notifications are posted and observed under.
 * NotificationName has a private constructor and befriends this struct, so the constants are built
 * here at compile time, and code that posts or observes has to pass one of them. What a handler
 * receives is the text as a QString, which operator== compares with a constant. A new notification
 * therefore needs its constant here before other code can use it.
 */
#pragma once
#include "platform/NotificationName.h"

// Every notification the app posts or observes. Each constant is named as the
// text it carries, which is what observers receive as Notification::name.
struct Notifications {
  // Names are compared by their exact text, case included, so the first letters, small in some and
  // capital in others, matter: a received "AddCustomScene" does not equal this constant.
  static constexpr NotificationName addCustomScene{"addCustomScene"};
  static constexpr NotificationName addNomalScene{"addNomalScene"};
  static constexpr NotificationName BookRemoved{"BookRemoved"};
  static constexpr NotificationName changeCategoryViewAge{"changeCategoryViewAge"};
  static constexpr NotificationName ChangeFavButton{"ChangeFavButton"};
  static constexpr NotificationName ChangeMineButtonBadgeNumber{"ChangeMineButtonBadgeNumber"};
  static constexpr NotificationName ChangePlayViewDownloadButton{"ChangePlayViewDownloadButton"};
  static constexpr NotificationName ChangePlayViewFavButton{"ChangePlayViewFavButton"};
  static constexpr NotificationName ChangeSearchDisplayControllerActive{"ChangeSearchDisplayControllerActive"};
  static constexpr NotificationName ChangeToSongPlaying{"ChangeToSongPlaying"};
  static constexpr NotificationName changeVolumePhone{"changeVolumePhone"};
  // Not to be confused with the next constant: a received "DownloadingListChanged" does not equal
  // this one, and an observer of both has to be added for each.
  static constexpr NotificationName DownloadedListChanged{"DownloadedListChanged"};
  static constexpr NotificationName DownloadingListChanged{"DownloadingListChanged"};
  static constexpr NotificationName DownloadingSongRemove{"DownloadingSongRemove"};
  static constexpr NotificationName FavoritedListChanged{"FavoritedListChanged"};
  static constexpr NotificationName GetWeixinAccessToken{"GetWeixinAccessToken"};
  static constexpr NotificationName GoToLoginPanel{"GoToLoginPanel"};
  static constexpr NotificationName hideKeyBoard{"hideKeyBoard"};
  static constexpr NotificationName HomeRemoteSwitch{"HomeRemoteSwitch"};
  static constexpr NotificationName moveRecAndTopSearchPanel{"moveRecAndTopSearchPanel"};
  static constexpr NotificationName onListOrderBy{"onListOrderBy"};
  static constexpr NotificationName PlayListChanged{"PlayListChanged"};
  static constexpr NotificationName PlayRemoteSwitch{"PlayRemoteSwitch"};
  static constexpr NotificationName PlaySong{"PlaySong"};
  static constexpr NotificationName PSSViewController{"PSSViewController"};
  static constexpr NotificationName QuitViewToSettingView{"QuitViewToSettingView"};
  static constexpr NotificationName RefreshAd{"RefreshAd"};
  static constexpr NotificationName RefreshBabyInfoFromServer{"RefreshBabyInfoFromServer"};
  static constexpr NotificationName refreshRecList{"refreshRecList"};
  static constexpr NotificationName RefreshUserInfoView{"RefreshUserInfoView"};
  static constexpr NotificationName refreshWebForLogin{"refreshWebForLogin"};
  static constexpr NotificationName ReloadBabyInfo{"ReloadBabyInfo"};
  static constexpr NotificationName ReloadEditSceneSongData{"ReloadEditSceneSongData"};
  static constexpr NotificationName ReloadPlayList{"ReloadPlayList"};
  // A shared beginning is no match, since whole texts are compared: a received
  // "ReloadSceneSongData" does not equal ReloadSceneSong.
  static constexpr NotificationName ReloadSceneSong{"ReloadSceneSong"};
  static constexpr NotificationName ReloadSceneSongData{"ReloadSceneSongData"};
  static constexpr NotificationName RequestBindTelphoneNumber{"RequestBindTelphoneNumber"};
  static constexpr NotificationName SceneSynButtonClick{"SceneSynButtonClick"};
  static constexpr NotificationName ShowCompleteInfo{"ShowCompleteInfo"};
  static constexpr NotificationName songListChanged{"songListChanged"};
  // StorageTrouble::report() posts this on the main thread at the first failed save, with neither
  // sender nor user info; later failures post nothing until StorageTrouble::reset() is called.
  static constexpr NotificationName StorageNotWritable{"StorageNotWritable"};
  static constexpr NotificationName StoreSalvageWaitsForRoom{"StoreSalvageWaitsForRoom"};
  static constexpr NotificationName UpdateBabyInfoPerLoginState{"UpdateBabyInfoPerLoginState"};
  static constexpr NotificationName XMLRPCRequestError{"XMLRPCRequestError"};
};
