// The dialog that writes a poll and sends it as a message of its own. A poll
// never answers another message, so the reply target stays as it is.
import { useRef, useState } from 'react';
import { getApiErrorText, messageApi, type SendChannelMessageRequest } from '../../core/api';
import { useI18n } from '../../core/i18n';
import { Dialog } from '../../core/shell/Dialog';
import { toast } from '../../core/stores';
import {
  charCount,
  clip,
  emptyPollForm,
  isPollFormReady,
  MAX_OPTION_CHARS,
  MAX_OPTIONS,
  MAX_QUESTION_CHARS,
  MIN_OPTIONS,
  POLL_DURATIONS,
  toPollDraft,
  type PollForm,
} from './pollDraft';
import '@assets/styles/polls.css';

export type SendPollMessage = (
  channelId: string,
  request: SendChannelMessageRequest,
) => Promise<unknown>;

export interface PollComposerProps {
  channelId: string;
  open: boolean;
  onClose: () => void;
  send?: SendPollMessage;
}

const defaultSend: SendPollMessage = (channelId, request) => messageApi.send(channelId, request);

const NO_DEADLINE = 'none';

export function PollComposer({ open, ...rest }: PollComposerProps) {
  // Mounted only while open, so every opening starts from an empty draft.
  return open ? <PollComposerDialog {...rest} /> : null;
}

function PollComposerDialog({
  channelId,
  onClose,
  send = defaultSend,
}: Omit<PollComposerProps, 'open'>) {
  const { t } = useI18n();
  const initial = emptyPollForm();
  const [question, setQuestion] = useState(initial.question);
  // Keys keep each option field (and its caret) in place when another is removed.
  const [options, setOptions] = useState(() => initial.options.map((text, key) => ({ key, text })));
  const nextKey = useRef(initial.options.length);
  const [multipleChoice, setMultipleChoice] = useState(initial.multipleChoice);
  const [durationHours, setDurationHours] = useState(initial.durationHours);
  const [sending, setSending] = useState(false);
  // A second Enter may land before the button turns disabled.
  const sendingNow = useRef(false);
  const form: PollForm = {
    question,
    options: options.map((option) => option.text),
    multipleChoice,
    durationHours,
  };
  const ready = !sending && isPollFormReady(form);

  const setOption = (key: number, value: string) =>
    setOptions((current) =>
      current.map((option) =>
        option.key === key ? { key, text: clip(value, MAX_OPTION_CHARS) } : option,
      ),
    );

  const addOption = () => {
    if (options.length >= MAX_OPTIONS) return;
    const key = nextKey.current;
    nextKey.current += 1;
    setOptions((current) => [...current, { key, text: '' }]);
  };

  const removeOption = (key: number) => {
    if (options.length <= MIN_OPTIONS) return;
    setOptions((current) => current.filter((option) => option.key !== key));
  };

  const submit = async () => {
    if (!ready || sendingNow.current) return;
    sendingNow.current = true;
    setSending(true);
    try {
      await send(channelId, {
        content: '',
        replyToMessageId: null,
        attachments: [],
        poll: toPollDraft(form),
      });
      onClose();
    } catch (error) {
      toast.error(getApiErrorText(error, 'chat.poll.createFailed'));
      sendingNow.current = false;
      setSending(false);
    }
  };

  const close = sending ? undefined : onClose;

  return (
    <Dialog
      className="poll-composer"
      kicker={t('chat.poll.composer.kicker')}
      title={t('chat.poll.composer.title')}
      body={t('chat.poll.composer.subtitle')}
      onBackdrop={close}
      onEscape={close}
    >
      <form
        className="server-dialog-form"
        onSubmit={(event) => {
          event.preventDefault();
          void submit();
        }}
      >
        <label className="server-dialog-field">
          <span className="poll-composer-label">
            {t('chat.poll.composer.questionLabel')}
            <small className="poll-composer-counter">
              {`${charCount(question.trim())}/${MAX_QUESTION_CHARS}`}
            </small>
          </span>
          <input
            className="server-dialog-input poll-composer-question"
            value={question}
            placeholder={t('chat.poll.composer.questionPlaceholder')}
            disabled={sending}
            autoFocus
            onChange={(event) => setQuestion(clip(event.target.value, MAX_QUESTION_CHARS))}
          />
        </label>
        <fieldset className="poll-composer-options">
          <legend className="server-dialog-field">{t('chat.poll.composer.optionsLabel')}</legend>
          {options.map((option, index) => (
            <div className="poll-composer-option" key={option.key}>
              <input
                className="server-dialog-input"
                value={option.text}
                placeholder={t('chat.poll.composer.optionPlaceholder', { index: index + 1 })}
                disabled={sending}
                onChange={(event) => setOption(option.key, event.target.value)}
              />
              <button
                type="button"
                className="poll-composer-remove"
                aria-label={t('chat.poll.composer.removeOption')}
                title={t('chat.poll.composer.removeOption')}
                disabled={sending || options.length <= MIN_OPTIONS}
                onClick={() => removeOption(option.key)}
              >
                ×
              </button>
            </div>
          ))}
          <button
            type="button"
            className="shell-button is-ghost poll-composer-add"
            disabled={sending || options.length >= MAX_OPTIONS}
            onClick={addOption}
          >
            {t('chat.poll.composer.addOption')}
          </button>
        </fieldset>
        <label className="poll-composer-check">
          <input
            type="checkbox"
            checked={multipleChoice}
            disabled={sending}
            onChange={(event) => setMultipleChoice(event.target.checked)}
          />
          <span>{t('chat.poll.composer.multipleChoice')}</span>
        </label>
        <label className="server-dialog-field">
          <span>{t('chat.poll.composer.durationLabel')}</span>
          <select
            className="server-dialog-input poll-composer-duration"
            value={durationHours === null ? NO_DEADLINE : String(durationHours)}
            disabled={sending}
            onChange={(event) => {
              const value = event.target.value;
              setDurationHours(value === NO_DEADLINE ? null : Number(value));
            }}
          >
            {POLL_DURATIONS.map(({ hours, textKey }) => (
              <option key={textKey} value={hours === null ? NO_DEADLINE : String(hours)}>
                {t(textKey)}
              </option>
            ))}
          </select>
        </label>
        <div className="server-dialog-actions">
          <button
            type="button"
            className="shell-button is-ghost"
            disabled={sending}
            onClick={onClose}
          >
            {t('common.cancel')}
          </button>
          <button type="submit" className="shell-button poll-composer-submit" disabled={!ready}>
            {sending ? t('chat.poll.composer.creating') : t('chat.poll.composer.create')}
          </button>
        </div>
      </form>
    </Dialog>
  );
}
