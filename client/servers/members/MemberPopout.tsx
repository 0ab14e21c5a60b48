// The member popout: banner in the top role's colour, name and presence, the
// member's roles and the user's private note about them.
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { createPortal } from 'react-dom';
import { userApi } from '../../core/api/endpoints/user';
import { formatRelativeTime, useI18n } from '../../core/i18n';
import { DEFAULT_ROLE_COLOR, presenceDisplay } from '../../core/types';
import { memberRoles, memberShownName } from '../permissions';
import { useMemberContext } from './memberContext';
import { memberPopoutStore, useMemberPopoutStore, type MemberPopoutRequest } from './memberStores';
import { memberViewServices } from './memberViewServices';
import { NOTE_MAX_LENGTH, createNoteSaver } from './noteSaver';
import { useOwnPresence } from './presence';

const VISIBLE_ROLES = 4;
const DEFAULT_SIZE = { width: 340, height: 440 };
const MARGIN = 16;
const GAP = 18;

/** Where the popout sits beside its anchor, inside the window. */
export function popoutPosition(
  anchor: { left: number; top: number; width: number } | null,
  size: { width: number; height: number },
  viewport: { width: number; height: number },
): { left: number; top: number } {
  const box = anchor ?? { left: viewport.width / 2, top: viewport.height / 3, width: 0 };
  const maxTop = Math.max(MARGIN, viewport.height - size.height - MARGIN);
  const top = Math.min(Math.max(box.top - 24, MARGIN), maxTop);
  const right = box.left + box.width + GAP;
  const maxLeft = Math.max(MARGIN, viewport.width - size.width - MARGIN);
  const left = right + size.width + MARGIN <= viewport.width ? right : box.left - GAP - size.width;
  return { left: Math.min(Math.max(left, MARGIN), maxLeft), top };
}

export function MemberPopoutHost() {
  const popout = useMemberPopoutStore((state) => state.popout);
  if (!popout) return null;
  return <MemberPopout key={`${popout.serverId}:${popout.userId}`} request={popout} />;
}

function MemberPopout({ request }: { request: MemberPopoutRequest }) {
  const { t, locale } = useI18n();
  const { roles, target, userId } = useMemberContext(request.serverId, request.userId);
  const ownPresence = useOwnPresence();
  const ref = useRef<HTMLDivElement>(null);
  const [size, setSize] = useState(DEFAULT_SIZE);
  const [note, setNote] = useState('');
  const [noteLoading, setNoteLoading] = useState(true);
  const [noteSaving, setNoteSaving] = useState(false);
  const [showAllRoles, setShowAllRoles] = useState(false);
  const saver = useMemo(() => createNoteSaver(request.userId), [request.userId]);
  const noteRef = useRef('');
  const loadedRef = useRef(false);
  const hasTarget = target !== null;

  useEffect(() => {
    let live = true;
    userApi
      .getNote(request.userId)
      .then((answer) => (typeof answer?.content === 'string' ? answer.content : ''))
      .catch(() => '')
      .then((content) => {
        if (!live) return;
        saver.setLastSaved(content);
        noteRef.current = content;
        loadedRef.current = true;
        setNote(content);
        setNoteLoading(false);
      });
    return () => {
      live = false;
    };
  }, [request.userId, saver]);

  const saveNote = useCallback(async () => {
    if (!loadedRef.current) return;
    setNoteSaving(true);
    const shown = await saver.save(noteRef.current);
    setNoteSaving(false);
    noteRef.current = shown;
    setNote(shown);
  }, [saver]);

  useEffect(() => {
    const closeAfterSave = async () => {
      await saveNote();
      // Only if this popout is still the open one.
      if (memberPopoutStore.getState().popout === request) {
        memberPopoutStore.getState().closePopout();
      }
    };
    const inside = (target: EventTarget | null) =>
      target instanceof Node && !!ref.current?.contains(target);
    const onPress = (event: Event) => {
      if (!inside(event.target)) void closeAfterSave();
    };
    const onKey = (event: KeyboardEvent) => {
      if (event.key === 'Escape') void closeAfterSave();
    };
    const onScroll = (event: Event) => {
      if (!inside(event.target)) void closeAfterSave();
    };
    const onResize = () => void closeAfterSave();
    window.addEventListener('pointerdown', onPress, true);
    window.addEventListener('keydown', onKey);
    window.addEventListener('resize', onResize);
    window.addEventListener('scroll', onScroll, true);
    return () => {
      window.removeEventListener('pointerdown', onPress, true);
      window.removeEventListener('keydown', onKey);
      window.removeEventListener('resize', onResize);
      window.removeEventListener('scroll', onScroll, true);
    };
  }, [saveNote, request]);

  useEffect(() => {
    const element = ref.current;
    if (!element || typeof ResizeObserver === 'undefined') return;
    const observer = new ResizeObserver(() => {
      const rect = element.getBoundingClientRect();
      if (rect.width > 0) setSize({ width: rect.width, height: rect.height });
    });
    observer.observe(element);
    return () => observer.disconnect();
  }, [hasTarget]);

  if (!target) return null;
  const name = memberShownName(target);
  const held = memberRoles(target, roles, locale);
  const bannerColour = held[0]?.colorHex || '#2b3d66';
  const presence = presenceDisplay(target.userId === userId ? ownPresence : target.status);
  const shownRoles = showAllRoles ? held : held.slice(0, VISIBLE_ROLES);
  const position = popoutPosition(request.anchorRect, size, {
    width: window.innerWidth,
    height: window.innerHeight,
  });

  return createPortal(
    <div
      ref={ref}
      className="member-popout"
      role="dialog"
      aria-label={name}
      style={{ left: position.left, top: position.top }}
    >
      <div
        className="member-popout-banner"
        style={{
          background: `linear-gradient(145deg, ${bannerColour} 0%, #111827 55%, #090c14 100%)`,
        }}
      />
      <button
        type="button"
        className="member-popout-avatar"
        aria-label={t('members.popout.fullProfile')}
        title={t('members.popout.fullProfile')}
        onClick={() => {
          void saveNote().then(() => {
            memberPopoutStore.getState().closePopout();
            memberViewServices().openFullProfile(target.userId, request.serverId);
          });
        }}
      >
        {target.avatarUrl ? (
          <img src={target.avatarUrl} alt="" />
        ) : (
          <span>{Array.from(name)[0]?.toUpperCase()}</span>
        )}
      </button>
      <div className="member-popout-identity">
        <strong className="member-popout-name">{name}</strong>
        <span className="member-popout-username">@{target.username}</span>
        <span className="member-popout-presence">
          <span className="member-presence-dot" style={{ background: presence.color }} />
          {t(presence.key)}
        </span>
        <span className="member-popout-joined">
          {formatRelativeTime(target.joinedAt, undefined, locale)}
        </span>
      </div>
      <section className="member-popout-section">
        <h3>{t('members.popout.roles')}</h3>
        {held.length === 0 ? (
          <p className="member-popout-empty">{t('members.popout.rolesEmpty')}</p>
        ) : (
          <div className="member-popout-roles">
            {shownRoles.map((role) => (
              <span
                key={role.id}
                className="member-role-chip"
                style={{
                  borderColor: role.colorHex ? `${role.colorHex}66` : undefined,
                  color: role.colorHex || undefined,
                }}
              >
                <span
                  className="member-role-dot"
                  style={{ background: role.colorHex || DEFAULT_ROLE_COLOR }}
                />
                {role.name}
              </span>
            ))}
            {!showAllRoles && held.length > VISIBLE_ROLES && (
              <button
                type="button"
                className="member-role-more"
                onClick={() => setShowAllRoles(true)}
              >
                {t('members.popout.moreRoles')}
              </button>
            )}
          </div>
        )}
      </section>
      <section className="member-popout-section">
        <h3>
          {t('members.popout.note')} <small>{t('members.popout.noteVisibleOnlyToYou')}</small>
        </h3>
        <textarea
          className="member-popout-note"
          maxLength={NOTE_MAX_LENGTH}
          value={note}
          disabled={noteLoading}
          placeholder={
            noteLoading ? t('members.popout.noteLoading') : t('members.popout.notePlaceholder')
          }
          onChange={(event) => {
            const text = event.target.value.slice(0, NOTE_MAX_LENGTH);
            noteRef.current = text;
            setNote(text);
          }}
          onBlur={() => void saveNote()}
        />
        <span className="member-popout-counter">
          {noteSaving ? t('members.popout.noteSaving') : `${note.length}/${NOTE_MAX_LENGTH}`}
        </span>
      </section>
    </div>,
    document.body,
  );
}
