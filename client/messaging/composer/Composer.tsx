// The composer under a channel's timeline: the text box with mentions and
// slash commands, the queued files, the reply and command bars, the pending
// link preview, the emoji, GIF and voice tools, and sending.
import {
  useCallback,
  useEffect,
  useMemo,
  useRef,
  useState,
  type ChangeEvent,
  type ClipboardEvent,
  type KeyboardEvent,
} from 'react';
import { sendTyping } from '../../core/realtime';
import { useI18n } from '../../core/i18n';
import {
  channelMessageStore,
  toast,
  useChannelMessageStore,
  useServerStore,
} from '../../core/stores';
import { LinkPreviewCard } from '../content/LinkPreviewCard';
import { resolveMention, useMentionDirectory } from '../content/mentionDirectory';
import type { MentionLabelLookup } from '../content/messageText';
import { MentionPopover } from '../mentions/MentionPopover';
import { useMentionEditor } from '../mentions/useMentionEditor';
import { chatExtensions } from '../timeline/chatExtensions';
import { nextFrame } from '../timeline/frames';
import { TimeoutNotice } from '../../servers/members/TimeoutNotice';
import { AttachmentList } from './AttachmentList';
import { PlusIcon, SendIcon } from './composerIcons';
import { EmojiPopover } from './EmojiPopover';
import { replyBarPreview } from './replyPreview';
import { canSend, defaultComposerServices, runSend, type ComposerServices } from './sendFlow';
import { SlashCommandPopover } from './SlashCommandPopover';
import {
  applyCommand,
  commandSyntax,
  commandWordAt,
  resolveCommand,
  suggestCommands,
  type SlashCommand,
} from './slashCommands';
import { TypingThrottle } from './typingThrottle';
import { useAutoGrow } from './useAutoGrow';
import { useDismiss } from './useDismiss';
import type { AttachmentQueue } from './useAttachmentQueue';
import { useDraftLinkPreview } from './pendingLinkPreview';

export interface ComposerProps {
  channelId: string;
  channelName: string;
  serverId: string;
  queue: AttachmentQueue;
  services?: ComposerServices;
}

const NO_COMMANDS: SlashCommand[] = [];
const SLASH_DRAFT = { commandsStartWithSlash: true };

function useLabelLookup(): MentionLabelLookup {
  const { t, locale } = useI18n();
  const directory = useMentionDirectory();
  return useMemo(() => {
    const fallbacks = { user: t('mentions.labelFallback'), role: t('mentions.roleFallback') };
    return (type, id) => resolveMention(directory, type, id, fallbacks, locale).label;
  }, [directory, t, locale]);
}

export function Composer({
  channelId,
  channelName,
  serverId,
  queue,
  services = defaultComposerServices,
}: ComposerProps) {
  const { t, locale } = useI18n();
  const inputRef = useRef<HTMLTextAreaElement>(null);
  const fileInputRef = useRef<HTMLInputElement>(null);
  const menuRef = useRef<HTMLDivElement>(null);
  const editor = useMentionEditor(inputRef);
  useAutoGrow(inputRef, editor.value);
  const labelOf = useLabelLookup();
  const commands = useServerStore(
    (state) => (state.commands[serverId] as SlashCommand[] | undefined) ?? NO_COMMANDS,
  );
  const replyTarget = useChannelMessageStore((state) => state.replyTargets[channelId] ?? null);
  const [sending, setSending] = useState(0);
  const sendingRef = useRef(0);
  const [menuOpen, setMenuOpen] = useState(false);
  const [emojiOpen, setEmojiOpen] = useState(false);
  const emojiButtonRef = useRef<HTMLButtonElement>(null);
  const [gifOpen, setGifOpen] = useState(false);
  const [pollOpen, setPollOpen] = useState(false);
  const [slashIndex, setSlashIndex] = useState(0);
  const [rememberedId, setRememberedId] = useState<string | null>(null);
  const preview = useDraftLinkPreview(editor.value, SLASH_DRAFT);
  const extensions = chatExtensions();
  const isSending = sending > 0;

  const throttleRef = useRef<TypingThrottle | null>(null);
  useEffect(() => {
    const throttle = new TypingThrottle(() => {
      sendTyping(channelId).catch(() => undefined);
    });
    throttleRef.current = throttle;
    return () => throttle.dispose();
  }, [channelId]);

  // The reply target of a channel the composer leaves is cleared.
  useEffect(() => () => channelMessageStore.getState().clearReplyTarget(channelId), [channelId]);

  const closeMenu = useCallback(() => setMenuOpen(false), []);
  useDismiss(menuRef, menuOpen, closeMenu);
  const closeEmoji = useCallback(() => setEmojiOpen(false), []);

  const word = commandWordAt(editor.value, editor.caret);
  const wordQuery = word ? word.query : null;
  const suggestions = useMemo(
    () => (wordQuery === null ? [] : suggestCommands(commands, wordQuery, locale)),
    [wordQuery, commands, locale],
  );
  const slashOpen = suggestions.length > 0;
  const activeSlash = slashOpen ? Math.min(slashIndex, suggestions.length - 1) : 0;

  const resolution = resolveCommand(editor.value, commands, rememberedId);
  if (resolution.rememberedId !== rememberedId) setRememberedId(resolution.rememberedId);

  const focusInput = () => inputRef.current?.focus();

  const chooseCommand = (command: SlashCommand) => {
    if (!word) return;
    const next = applyCommand(editor.value, word, command);
    editor.setValue(next.text, next.caret);
    setRememberedId(command.id);
    setSlashIndex(0);
    nextFrame(focusInput);
  };

  const send = async () => {
    if (sendingRef.current > 0) return;
    const items = queue.current();
    if (!canSend(editor.value, items.length)) return;
    const encodedText = editor.encodedValue;
    sendingRef.current += 1;
    setSending(sendingRef.current);
    try {
      const outcome = await runSend(
        {
          channelId,
          displayText: editor.value,
          encodedText,
          items,
          replyToMessageId: replyTarget?.id ?? null,
          command: resolution.command,
          commandAmbiguous: resolution.ambiguous,
          linkPreview: !preview.dismissed && preview.link ? preview.preview : null,
          suppressLinkPreview: preview.dismissed,
        },
        services,
        queue.update,
      );
      switch (outcome.kind) {
        case 'refused':
          toast.error(outcome.message);
          break;
        case 'command-done':
        case 'sent':
          editor.reset('');
          setRememberedId(null);
          channelMessageStore.getState().clearReplyTarget(channelId);
          queue.clear();
          focusInput();
          break;
        case 'failed':
          // Mentions survive: the encoded text is decoded again.
          if (outcome.stage !== 'command') editor.reset(encodedText);
          toast.error(outcome.message);
          break;
        default:
          break;
      }
    } finally {
      sendingRef.current = Math.max(0, sendingRef.current - 1);
      setSending(sendingRef.current);
      nextFrame(focusInput);
    }
  };

  const onChange = (event: ChangeEvent<HTMLTextAreaElement>) => {
    editor.handleChange(event);
    throttleRef.current?.textChanged(event.target.value);
  };

  const onKeyDown = (event: KeyboardEvent<HTMLTextAreaElement>) => {
    if (slashOpen && !event.nativeEvent.isComposing) {
      const count = suggestions.length;
      if (event.key === 'ArrowDown' || event.key === 'ArrowUp') {
        event.preventDefault();
        const step = event.key === 'ArrowDown' ? 1 : -1;
        setSlashIndex((activeSlash + step + count) % count);
        return;
      }
      if (event.key === 'Enter' || event.key === 'Tab') {
        event.preventDefault();
        chooseCommand(suggestions[activeSlash]);
        return;
      }
    }
    editor.handleKeyDown(event, { onSubmit: () => void send() });
  };

  const onPaste = (event: ClipboardEvent<HTMLTextAreaElement>) => {
    const files = Array.from(event.clipboardData?.files ?? []);
    if (files.length === 0 || queue.isFull) return;
    event.preventDefault();
    queue.addFiles(files);
  };

  const pickEmoji = (emoji: string) => {
    const caret = editor.caret ?? editor.value.length;
    const value = editor.value.slice(0, caret) + emoji + editor.value.slice(caret);
    editor.setValue(value, caret + emoji.length);
    setEmojiOpen(false);
    nextFrame(focusInput);
  };

  // A press on the GIF button while the picker is open first reaches the
  // picker's outside-press handler, which closes it; the click that follows
  // must then leave it closed rather than open it again.
  const gifOpenAtPress = useRef(false);
  const toggleGif = () => {
    if (!extensions.GifPicker) {
      toast.info(t('chat.gifComingSoon'));
      return;
    }
    const wasOpen = gifOpen || gifOpenAtPress.current;
    gifOpenAtPress.current = false;
    setGifOpen(!wasOpen);
  };
  const closeGif = useCallback(() => setGifOpen(false), []);

  // A GIF is sent after its picker has closed; the send still counts as one in progress.
  const trackSending = useCallback(async (work: () => Promise<void>) => {
    sendingRef.current += 1;
    setSending(sendingRef.current);
    try {
      await work();
    } finally {
      sendingRef.current = Math.max(0, sendingRef.current - 1);
      setSending(sendingRef.current);
      nextFrame(() => inputRef.current?.focus());
    }
  }, []);

  const onFilesChosen = (event: ChangeEvent<HTMLInputElement>) => {
    const files = Array.from(event.target.files ?? []);
    event.target.value = '';
    if (files.length > 0) queue.addFiles(files);
  };

  const sendable = canSend(editor.value, queue.items.length);
  const { GifPicker, PollComposer, VoiceMessageButton } = extensions;

  return (
    <div className="composer">
      {replyTarget ? (
        <div className="composer-bar composer-reply-bar">
          <span className="composer-bar-kicker">{t('chat.replying')}</span>
          <span className="composer-reply-author">{replyTarget.authorDisplayName}</span>
          <span className="composer-reply-preview">{replyBarPreview(replyTarget, labelOf, t)}</span>
          <button
            type="button"
            className="composer-bar-close"
            aria-label={t('chat.clearReply')}
            onClick={() => channelMessageStore.getState().clearReplyTarget(channelId)}
          >
            ×
          </button>
        </div>
      ) : null}
      {resolution.command ? (
        <div className="composer-bar composer-command-bar">
          <span className="composer-command-bot">{resolution.command.botDisplayName}</span>
          <span className="composer-command-syntax">{commandSyntax(resolution.command)}</span>
          <span className="composer-command-description">{resolution.command.description}</span>
        </div>
      ) : null}
      {preview.visible ? (
        <div className="composer-link-preview">
          <LinkPreviewCard
            url={preview.link}
            preview={preview.preview}
            loading={preview.loading}
            onDismiss={preview.dismiss}
          />
        </div>
      ) : null}
      <TimeoutNotice serverId={serverId} />
      <AttachmentList items={queue.items} disabled={isSending} onRemove={queue.remove} />
      <div className="composer-box">
        {slashOpen ? (
          <SlashCommandPopover
            commands={suggestions}
            activeIndex={activeSlash}
            onSelect={chooseCommand}
            onHover={setSlashIndex}
          />
        ) : editor.isOpen ? (
          <MentionPopover
            sections={editor.sections}
            activeIndex={editor.activeIndex}
            onSelect={editor.applySuggestion}
            onHover={editor.setActiveIndex}
          />
        ) : null}
        <div className="composer-add" ref={menuRef}>
          <button
            type="button"
            className="composer-icon-button"
            aria-label={t('chat.composer.menuOpen')}
            aria-expanded={menuOpen}
            disabled={isSending}
            onClick={() => setMenuOpen((open) => !open)}
          >
            <PlusIcon />
          </button>
          {menuOpen ? (
            <div className="composer-add-menu" role="menu">
              <button
                type="button"
                role="menuitem"
                disabled={queue.isFull}
                onClick={() => {
                  setMenuOpen(false);
                  fileInputRef.current?.click();
                }}
              >
                {t('chat.composer.uploadFile')}
              </button>
              <button
                type="button"
                role="menuitem"
                disabled={queue.items.length > 0}
                onClick={() => {
                  setMenuOpen(false);
                  setPollOpen(true);
                }}
              >
                {t('chat.poll.composer.openButton')}
              </button>
            </div>
          ) : null}
          <input
            ref={fileInputRef}
            type="file"
            multiple
            hidden
            tabIndex={-1}
            onChange={onFilesChosen}
          />
        </div>
        <textarea
          ref={inputRef}
          className="composer-input"
          rows={1}
          value={editor.value}
          placeholder={t('chat.placeholder', { channel: channelName })}
          disabled={isSending}
          onChange={onChange}
          onSelect={editor.handleSelect}
          onKeyDown={onKeyDown}
          onPaste={onPaste}
        />
        <div className="composer-tools">
          <div className="composer-emoji">
            <button
              type="button"
              className="composer-icon-button"
              aria-label={t('chat.emoji')}
              ref={emojiButtonRef}
              disabled={isSending}
              onClick={() => setEmojiOpen((open) => !open)}
            >
              ☺
            </button>
            {emojiOpen ? (
              <EmojiPopover onPick={pickEmoji} onClose={closeEmoji} toggleRef={emojiButtonRef} />
            ) : null}
          </div>
          <div className="composer-gif">
            <button
              type="button"
              className="composer-icon-button composer-gif-button"
              aria-label={t('chat.addGif')}
              aria-expanded={GifPicker ? gifOpen : undefined}
              disabled={isSending}
              onMouseDown={() => {
                gifOpenAtPress.current = gifOpen;
              }}
              onClick={toggleGif}
            >
              GIF
            </button>
            {gifOpen && GifPicker ? (
              <GifPicker channelId={channelId} onClose={closeGif} trackSending={trackSending} />
            ) : null}
          </div>
          {VoiceMessageButton ? (
            <VoiceMessageButton
              channelId={channelId}
              disabled={isSending || queue.isFull}
              addFiles={queue.addFiles}
            />
          ) : null}
          <button
            type="button"
            className="composer-send"
            aria-label={isSending ? t('chat.sending') : t('chat.send')}
            disabled={isSending || !sendable}
            onClick={() => void send()}
          >
            <SendIcon />
          </button>
        </div>
      </div>
      {PollComposer ? (
        <PollComposer channelId={channelId} open={pollOpen} onClose={() => setPollOpen(false)} />
      ) : null}
    </div>
  );
}
