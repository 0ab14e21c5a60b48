// The kick, timeout and ban dialogs. Each is locked while its request runs;
// a dialog opened from the member list closes when its member leaves the list.
import { useEffect, useState } from 'react';
import { useI18n } from '../../core/i18n';
import { Dialog } from '../../core/shell/Dialog';
import { toast } from '../../core/stores';
import type { Member } from '../../core/types';
import { memberShownName } from '../permissions';
import { useMemberContext } from './memberContext';
import { applyMemberTimeout, banMember, kickMember } from './memberActions';
import { memberMenuStore, useMemberMenuStore, type ModerationDialogRequest } from './memberStores';
import {
  DEFAULT_TIMEOUT_CHOICE,
  TIMEOUT_PRESETS,
  defaultCustomEnd,
  timeoutRequest,
  type TimeoutChoice,
} from './timeoutRequest';

export function ModerationDialogHost() {
  const dialog = useMemberMenuStore((state) => state.dialog);
  if (!dialog) return null;
  return <ModerationDialog key={`${dialog.kind}:${dialog.userId}`} request={dialog} />;
}

function ModerationDialog({ request }: { request: ModerationDialogRequest }) {
  const { target } = useMemberContext(request.serverId, request.userId);
  const [busy, setBusy] = useState(false);
  const [held, setHeld] = useState<Member | null>(target);
  const close = () => memberMenuStore.getState().closeDialog();
  // Keeps the last known record, so a dialog whose member just left still reads.
  if (target && target !== held) setHeld(target);

  useEffect(() => {
    if (!target && !busy && request.source === 'member-list') {
      memberMenuStore.getState().closeDialog();
    }
  }, [target, busy, request.source]);

  if (!held) return null;
  const props = { request, member: held, busy, setBusy, close };
  if (request.kind === 'kick') return <KickDialog {...props} />;
  if (request.kind === 'ban') return <BanDialog {...props} />;
  return <TimeoutDialog {...props} />;
}

interface BodyProps {
  request: ModerationDialogRequest;
  member: Member;
  busy: boolean;
  setBusy: (busy: boolean) => void;
  close: () => void;
}

function Frame({
  title,
  body,
  busy,
  close,
  member,
  children,
}: {
  title: string;
  body: string;
  busy: boolean;
  close: () => void;
  member: Member;
  children: React.ReactNode;
}) {
  const { t } = useI18n();
  const dismiss = busy ? undefined : close;
  return (
    <Dialog
      className="moderation-dialog"
      kicker={t('moderation.dialog.kicker')}
      title={title}
      body={body}
      onBackdrop={dismiss}
      onEscape={dismiss}
    >
      <div className="moderation-dialog-target">
        <strong>{memberShownName(member)}</strong>
        <span>@{member.username}</span>
      </div>
      {children}
    </Dialog>
  );
}

function Actions({
  busy,
  close,
  label,
  busyLabel,
  onConfirm,
}: {
  busy: boolean;
  close: () => void;
  label: string;
  busyLabel: string;
  onConfirm: () => void;
}) {
  const { t } = useI18n();
  return (
    <div className="server-dialog-actions">
      <button type="button" className="shell-button is-ghost" disabled={busy} onClick={close}>
        {t('common.cancel')}
      </button>
      <button type="button" className="shell-button is-danger" disabled={busy} onClick={onConfirm}>
        {busy ? busyLabel : label}
      </button>
    </div>
  );
}

function KickDialog({ request, member, busy, setBusy, close }: BodyProps) {
  const { t } = useI18n();
  const confirm = async () => {
    setBusy(true);
    const done = await kickMember(request.serverId, member);
    setBusy(false);
    if (done) close();
  };
  return (
    <Frame
      title={t('moderation.dialog.kickTitle')}
      body={t('moderation.dialog.kickBody')}
      busy={busy}
      close={close}
      member={member}
    >
      <Actions
        busy={busy}
        close={close}
        label={t('moderation.menu.kick')}
        busyLabel={t('moderation.dialog.kickBusy')}
        onConfirm={() => void confirm()}
      />
    </Frame>
  );
}

function BanDialog({ request, member, busy, setBusy, close }: BodyProps) {
  const { t } = useI18n();
  const [reason, setReason] = useState('');
  const confirm = async () => {
    setBusy(true);
    const done = await banMember(request.serverId, member, reason);
    setBusy(false);
    if (done) close();
  };
  return (
    <Frame
      title={t('moderation.dialog.banTitle')}
      body={t('moderation.dialog.banBody')}
      busy={busy}
      close={close}
      member={member}
    >
      <label className="server-dialog-field">
        <span>{t('moderation.dialog.banReason')}</span>
        <textarea
          className="server-dialog-input"
          value={reason}
          placeholder={t('moderation.dialog.banReasonPlaceholder')}
          disabled={busy}
          onChange={(event) => setReason(event.target.value)}
        />
      </label>
      <Actions
        busy={busy}
        close={close}
        label={t('moderation.menu.ban')}
        busyLabel={t('moderation.dialog.banBusy')}
        onConfirm={() => void confirm()}
      />
    </Frame>
  );
}

function TimeoutDialog({ request, member, busy, setBusy, close }: BodyProps) {
  const { t } = useI18n();
  const [choice, setChoice] = useState<TimeoutChoice>(DEFAULT_TIMEOUT_CHOICE);
  const [customEnd, setCustomEnd] = useState('');
  const [reason, setReason] = useState('');
  const confirm = async () => {
    const body = timeoutRequest(choice, customEnd, reason);
    if (!body) {
      toast.error(t('moderation.dialog.timeoutInvalid'));
      return;
    }
    setBusy(true);
    const done = await applyMemberTimeout(request.serverId, member, body);
    setBusy(false);
    if (done) close();
  };
  return (
    <Frame
      title={t('moderation.dialog.timeoutTitle')}
      body={t('moderation.dialog.timeoutBody')}
      busy={busy}
      close={close}
      member={member}
    >
      <div className="timeout-presets" role="radiogroup">
        {TIMEOUT_PRESETS.map((preset) => (
          <button
            key={preset.value}
            type="button"
            role="radio"
            aria-checked={choice === preset.value}
            className={`timeout-preset${choice === preset.value ? ' is-active' : ''}`}
            disabled={busy}
            onClick={() => {
              setChoice(preset.value);
              if (preset.value === 'custom' && customEnd === '') setCustomEnd(defaultCustomEnd());
            }}
          >
            {t(preset.labelKey)}
          </button>
        ))}
      </div>
      {choice === 'custom' && (
        <label className="server-dialog-field">
          <span>{t('moderation.dialog.timeoutCustomEnd')}</span>
          <input
            type="datetime-local"
            className="server-dialog-input"
            value={customEnd}
            disabled={busy}
            onChange={(event) => setCustomEnd(event.target.value)}
          />
        </label>
      )}
      <label className="server-dialog-field">
        <span>{t('moderation.dialog.reason')}</span>
        <input
          className="server-dialog-input"
          value={reason}
          placeholder={t('moderation.dialog.timeoutReasonPlaceholder')}
          disabled={busy}
          onChange={(event) => setReason(event.target.value)}
        />
      </label>
      <Actions
        busy={busy}
        close={close}
        label={t('moderation.menu.timeoutApply')}
        busyLabel={t('moderation.dialog.timeoutBusy')}
        onConfirm={() => void confirm()}
      />
    </Frame>
  );
}
