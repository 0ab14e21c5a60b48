// The user's own profile: avatar, names and about-me text, who may message
// them, and the people they blocked.
import { useRef, useState, type ChangeEvent } from 'react';
import { friendsApi, getApiErrorText, userApi } from '../../core/api';
import { formatDate, useI18n } from '../../core/i18n';
import { authStore, useAuthStore } from '../../core/session/authStore';
import { friendsStore, useFriendsStore } from '../../core/stores/friendsStore';
import { toast } from '../../core/stores/toastStore';
import type { CurrentUser, UserCard } from '../../core/types';
import { uploadToPresignedPost } from '../fileTransfer';
import { AvatarImage, Section, TabHeader, ToggleSection } from './settingsParts';

export const DISPLAY_NAME_MAX = 64;
export const PRONOUNS_MAX = 32;
export const ABOUT_ME_MAX = 1000;
const AVATAR_TYPES = 'image/png,image/jpeg,image/webp';

function AvatarControls({ user }: { user: CurrentUser }) {
  const { t } = useI18n();
  const [busy, setBusy] = useState(false);
  const fileInput = useRef<HTMLInputElement>(null);

  const upload = async (event: ChangeEvent<HTMLInputElement>) => {
    const input = event.currentTarget;
    const file = input.files?.[0];
    if (!file) return;
    setBusy(true);
    try {
      const session = await userApi.createAvatarUploadSession({
        fileName: file.name,
        contentType: file.type,
        size: file.size,
      });
      await uploadToPresignedPost(session, file);
      const updated = await userApi.finalizeAvatarUpload(session.objectKey);
      authStore
        .getState()
        .updateUser({ displayName: updated.displayName, avatarUrl: updated.avatarUrl });
      toast.success(t('settings.toast.avatarUpdated'));
    } catch (error) {
      toast.error(getApiErrorText(error, 'settings.toast.avatarUpdateFailed'));
    } finally {
      input.value = '';
      setBusy(false);
    }
  };

  const remove = async () => {
    setBusy(true);
    try {
      const updated = await userApi.deleteAvatar();
      authStore
        .getState()
        .updateUser({ displayName: updated.displayName, avatarUrl: updated.avatarUrl });
      toast.success(t('settings.toast.avatarRemoved'));
    } catch (error) {
      toast.error(getApiErrorText(error, 'settings.toast.avatarRemoveFailed'));
    } finally {
      setBusy(false);
    }
  };

  return (
    <div className="settings-profile-card">
      <div className="settings-profile-banner">
        {user.bannerUrl && <img src={user.bannerUrl} alt="" />}
      </div>
      <div className="settings-profile-identity">
        <AvatarImage
          url={user.avatarUrl}
          name={user.displayName || user.username}
          className="settings-profile-avatar"
        />
        <div className="settings-profile-names">
          <strong className="settings-profile-display-name">{user.displayName}</strong>
          <span className="settings-profile-username">@{user.username}</span>
        </div>
        <div className="settings-profile-avatar-actions">
          <input
            ref={fileInput}
            type="file"
            accept={AVATAR_TYPES}
            hidden
            className="settings-avatar-input"
            onChange={(event) => void upload(event)}
          />
          <button
            type="button"
            className="shell-button settings-avatar-upload"
            disabled={busy}
            onClick={() => fileInput.current?.click()}
          >
            {busy ? t('common.loading') : t('settings.profile.uploadAvatar')}
          </button>
          <button
            type="button"
            className="shell-button is-ghost settings-avatar-remove"
            disabled={busy || !user.avatarUrl}
            onClick={() => void remove()}
          >
            {t('settings.profile.removeAvatar')}
          </button>
        </div>
      </div>
    </div>
  );
}

function ProfileFields({ user }: { user: CurrentUser }) {
  const { t } = useI18n();
  const [displayName, setDisplayName] = useState(user.displayName);
  const [pronouns, setPronouns] = useState(user.pronouns ?? '');
  const [aboutMe, setAboutMe] = useState(user.aboutMe ?? '');
  const [saving, setSaving] = useState(false);
  const [savingDirect, setSavingDirect] = useState(false);

  // A change that arrives from elsewhere (another device, the hub) refills its field.
  const [stored, setStored] = useState(user);
  if (stored !== user) {
    setStored(user);
    if (stored.displayName !== user.displayName) setDisplayName(user.displayName);
    if (stored.pronouns !== user.pronouns) setPronouns(user.pronouns ?? '');
    if (stored.aboutMe !== user.aboutMe) setAboutMe(user.aboutMe ?? '');
  }

  const save = async () => {
    setSaving(true);
    try {
      const updated = await userApi.updateMe({ displayName, aboutMe, pronouns });
      authStore.getState().updateUser({
        displayName: updated.displayName,
        avatarUrl: updated.avatarUrl,
        aboutMe: updated.aboutMe,
        pronouns: updated.pronouns,
      });
      toast.success(t('settings.toast.profileUpdated'));
    } catch (error) {
      toast.error(getApiErrorText(error, 'settings.toast.profileUpdateFailed'));
    } finally {
      setSaving(false);
    }
  };

  const toggleDirectMessages = async () => {
    const next = !user.allowDirectMessagesFromNonFriends;
    setSavingDirect(true);
    try {
      const updated = await userApi.updateMe({ allowDirectMessagesFromNonFriends: next });
      authStore.getState().updateUser({
        allowDirectMessagesFromNonFriends: updated.allowDirectMessagesFromNonFriends,
      });
      toast.success(
        t(
          updated.allowDirectMessagesFromNonFriends
            ? 'settings.toast.directMessagesEnabled'
            : 'settings.toast.directMessagesDisabled',
        ),
      );
    } catch (error) {
      toast.error(getApiErrorText(error, 'settings.toast.directMessagesFailed'));
    } finally {
      setSavingDirect(false);
    }
  };

  return (
    <>
      <Section title={t('settings.profile.title')} className="settings-profile-form">
        <label className="settings-field">
          <span className="settings-field-label">{t('login.field.displayName')}</span>
          <input
            className="settings-input settings-display-name"
            value={displayName}
            maxLength={DISPLAY_NAME_MAX}
            onChange={(event) => setDisplayName(event.target.value.slice(0, DISPLAY_NAME_MAX))}
          />
        </label>
        <label className="settings-field">
          <span className="settings-field-label">{t('settings.profile.pronounsLabel')}</span>
          <input
            className="settings-input settings-pronouns"
            value={pronouns}
            maxLength={PRONOUNS_MAX}
            placeholder={t('settings.profile.pronounsPlaceholder')}
            onChange={(event) => setPronouns(event.target.value.slice(0, PRONOUNS_MAX))}
          />
        </label>
        <label className="settings-field">
          <span className="settings-field-label">{t('settings.profile.aboutMeLabel')}</span>
          <textarea
            className="settings-input settings-about-me"
            value={aboutMe}
            rows={4}
            maxLength={ABOUT_ME_MAX}
            placeholder={t('settings.profile.aboutMePlaceholder')}
            onChange={(event) => setAboutMe(event.target.value.slice(0, ABOUT_ME_MAX))}
          />
        </label>
        <span className="settings-field-counter">
          {aboutMe.length}/{ABOUT_ME_MAX}
        </span>
        <div className="settings-actions">
          <button
            type="button"
            className="shell-button settings-profile-save"
            disabled={saving || displayName.trim() === ''}
            onClick={() => void save()}
          >
            {saving ? t('settings.profile.saving') : t('settings.profile.save')}
          </button>
        </div>
      </Section>
      <ToggleSection
        className="settings-direct-messages"
        title={t('settings.profile.directMessagesTitle')}
        subtitle={t('settings.profile.directMessagesSubtitle')}
        on={user.allowDirectMessagesFromNonFriends}
        disabled={savingDirect}
        onToggle={() => void toggleDirectMessages()}
      />
    </>
  );
}

/** The block time when the service sent one with the card. */
function blockedAtOf(card: UserCard): string | null {
  const value = (card as UserCard & { blockedAt?: unknown }).blockedAt;
  return typeof value === 'string' && value !== '' ? value : null;
}

function BlockedUsers() {
  const { t } = useI18n();
  const blocked = useFriendsStore((state) => state.blockedUsers);
  const [unblocking, setUnblocking] = useState<ReadonlySet<string>>(new Set());

  const unblock = async (userId: string) => {
    setUnblocking((held) => new Set(held).add(userId));
    try {
      await friendsApi.unblockUser(userId);
      friendsStore.getState().applyOverview(await friendsApi.getOverview());
      toast.success(t('settings.toast.unblockSuccess'));
    } catch (error) {
      toast.error(getApiErrorText(error, 'settings.toast.unblockFailed'));
    } finally {
      setUnblocking((held) => {
        const next = new Set(held);
        next.delete(userId);
        return next;
      });
    }
  };

  return (
    <Section
      className="settings-blocked"
      title={t('settings.profile.blockedTitle')}
      subtitle={t('settings.profile.blockedSubtitle')}
      aside={
        <span className="settings-chip">{t('common.peopleCount', { count: blocked.length })}</span>
      }
    >
      {blocked.length === 0 ? (
        <p className="settings-empty">{t('settings.profile.blockedEmpty')}</p>
      ) : (
        <ul className="settings-blocked-list">
          {blocked.map((card) => {
            const blockedAt = blockedAtOf(card);
            const busy = unblocking.has(card.userId);
            return (
              <li key={card.userId} className="settings-blocked-row">
                <AvatarImage
                  url={card.avatarUrl}
                  name={card.displayName || card.username}
                  className="settings-blocked-avatar"
                />
                <div className="settings-blocked-names">
                  <strong>{card.displayName}</strong>
                  <span>@{card.username}</span>
                  {blockedAt && (
                    <span className="settings-blocked-at">
                      {t('settings.profile.blockedAt', { value: formatDate(blockedAt) })}
                    </span>
                  )}
                </div>
                <button
                  type="button"
                  className="shell-button is-ghost settings-unblock"
                  disabled={busy}
                  onClick={() => void unblock(card.userId)}
                >
                  {busy ? t('settings.profile.unblocking') : t('settings.profile.unblock')}
                </button>
              </li>
            );
          })}
        </ul>
      )}
    </Section>
  );
}

export function ProfileTab() {
  const { t } = useI18n();
  const user = useAuthStore((state) => state.user);
  return (
    <>
      <TabHeader
        kicker={t('settings.profile.kicker')}
        title={t('settings.profile.title')}
        subtitle={t('settings.profile.subtitle')}
      />
      {user && (
        <div className="settings-tab-body">
          <AvatarControls user={user} />
          <ProfileFields user={user} />
          <BlockedUsers />
        </div>
      )}
    </>
  );
}
