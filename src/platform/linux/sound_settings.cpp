#include "platform/linux/sound_settings.hpp"

#include <glib.h>

#include <array>

namespace studio {

namespace {

// GNOME, KDE Plasma, Xfce (and any desktop with the PulseAudio mixer), in that order.
constexpr std::array<std::array<const char*, 3>, 4> kSoundSettings = {{
    {"gnome-control-center", "sound", nullptr},
    {"systemsettings", "kcm_pulseaudio", nullptr},
    {"pavucontrol", "--tab=4", nullptr},
    {"xfce4-mixer", nullptr, nullptr},
}};

}  // namespace

base::Result<void> open_sound_settings() {
  for (const auto& command : kSoundSettings) {
    gchar* found = g_find_program_in_path(command[0]);
    if (found == nullptr) continue;
    g_free(found);
    GError* error = nullptr;
    // Not reaped here: GLib hands the program over to init, so it outlives the studio.
    const gboolean started =
        g_spawn_async(nullptr, const_cast<gchar**>(command.data()), nullptr,
                      static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_STDOUT_TO_DEV_NULL |
                                               G_SPAWN_STDERR_TO_DEV_NULL),
                      nullptr, nullptr, nullptr, &error);
    if (started) return {};
    const std::string text = std::string("Could not open the sound settings: ") + error->message;
    g_error_free(error);
    return base::fail(text);
  }
  return base::fail("This desktop has no sound settings that can be opened from here.");
}

}  // namespace studio
