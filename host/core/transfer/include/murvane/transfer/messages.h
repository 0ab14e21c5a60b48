// Fixed Turkish texts with which the host's transfer and link commands reject.
// The client shows them unchanged.
#pragma once

#include <string_view>

namespace murvane::transfer {

inline constexpr std::string_view kUploadConnectionFailed =
    "Dosya depolama servisine güvenli bağlantı kurulamadı.";
inline constexpr std::string_view kFileTypeNotAttachable =
    "Dosya türü yükleme isteğine eklenemedi.";
inline constexpr std::string_view kClientNotReady = "Yükleme istemcisi hazırlanamadı.";
inline constexpr std::string_view kSaveDialogFailed = "Kaydetme penceresi açılamadı.";
inline constexpr std::string_view kDownloadFailed = "Dosya indirilemedi.";
inline constexpr std::string_view kDownloadReadFailed = "Dosya verisi okunamadı.";
inline constexpr std::string_view kDiskWriteFailed = "Dosya diske yazılamadı.";
inline constexpr std::string_view kBrowserStartFailed = "Varsayılan tarayıcı başlatılamadı.";
inline constexpr std::string_view kLinkOpenFailed = "Bağlantı açılamadı.";

}  // namespace murvane::transfer
