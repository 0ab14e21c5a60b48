// The edit box that stands in for a message's bubble while its author edits it.
import { useEffect, useRef, useState, type KeyboardEvent, type ReactNode } from 'react';
import { useI18n } from '../../core/i18n';
import type { ChannelMessage } from '../../core/types';
import { MentionPopover } from '../mentions/MentionPopover';
import { useMentionEditor } from '../mentions/useMentionEditor';
import '@assets/styles/message-actions.css';
import { saveEdit, type EditCall } from './editing';
import { stopEditing, useIsEditing } from './editingStore';

export interface MessageEditBoxProps {
  message: ChannelMessage;
  channelId: string;
  edit?: EditCall;
}

export function MessageEditBox({ message, channelId, edit }: MessageEditBoxProps) {
  const { t } = useI18n();
  const inputRef = useRef<HTMLTextAreaElement>(null);
  const editor = useMentionEditor(inputRef, { initialContent: message.content });
  const [saving, setSaving] = useState(false);

  // Focus lands at the end of the text, ready to go on typing.
  useEffect(() => {
    const box = inputRef.current;
    if (!box) return;
    box.focus({ preventScroll: true });
    box.setSelectionRange(box.value.length, box.value.length);
  }, []);

  const save = async () => {
    if (saving) return;
    setSaving(true);
    const outcome = await saveEdit(message, channelId, editor.encodedValue, edit);
    setSaving(false);
    if (outcome !== 'failed') stopEditing(message.id);
  };

  const cancel = () => {
    editor.reset(message.content);
    stopEditing(message.id);
  };

  const onKeyDown = (event: KeyboardEvent<HTMLTextAreaElement>) => {
    editor.handleKeyDown(event, { onSubmit: () => void save(), onCancel: cancel });
  };

  return (
    <div className="message-edit-box">
      <textarea
        ref={inputRef}
        className="message-edit-input"
        value={editor.value}
        rows={Math.min(8, Math.max(1, editor.value.split('\n').length))}
        readOnly={saving}
        onChange={editor.handleChange}
        onSelect={editor.handleSelect}
        onKeyDown={onKeyDown}
      />
      {editor.isOpen ? (
        <MentionPopover
          sections={editor.sections}
          activeIndex={editor.activeIndex}
          onSelect={editor.applySuggestion}
          onHover={editor.setActiveIndex}
        />
      ) : null}
      <span className="message-edit-hint">{t('chat.editHint')}</span>
    </div>
  );
}

export interface EditableBubbleProps {
  message: ChannelMessage;
  channelId: string;
  bubble: ReactNode;
}

/** The bubble, or the edit box in its place while the message is edited. */
export function EditableBubble({ message, channelId, bubble }: EditableBubbleProps) {
  const editing = useIsEditing(message.id);
  return editing ? <MessageEditBox message={message} channelId={channelId} /> : bubble;
}
