// The user's corner of the bottom rail: who is signed in, with the ways into
// the settings window (the name and "Profil" open the profile, "Ayarlar" the
// voice settings).
import { useAuthStore } from '../../core/session/authStore';
import { AvatarImage } from './settingsParts';
import { openSettings } from './settingsWindow';

export function SettingsDock() {
  const user = useAuthStore((state) => state.user);
  if (!user) return null;
  const name = user.displayName || user.username;
  return (
    <div className="user-dock settings-dock">
      <button type="button" className="settings-dock-name" onClick={() => openSettings('profile')}>
        <AvatarImage url={user.avatarUrl} name={name} className="settings-dock-avatar" />
        <span className="settings-dock-names">
          <strong>{name}</strong>
          <span>@{user.username}</span>
        </span>
      </button>
      <button
        type="button"
        className="shell-button is-ghost settings-dock-profile"
        onClick={() => openSettings('profile')}
      >
        Profil
      </button>
      <button
        type="button"
        className="shell-button is-ghost settings-dock-settings"
        onClick={() => openSettings('audio')}
      >
        Ayarlar
      </button>
    </div>
  );
}
