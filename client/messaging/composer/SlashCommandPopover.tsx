// The list of slash command suggestions over the text box.
import type { MouseEvent } from 'react';
import { useI18n } from '../../core/i18n';
import { loadableAddress } from '../content/safeAddress';
import { commandSyntax, type SlashCommand } from './slashCommands';

export interface SlashCommandPopoverProps {
  commands: readonly SlashCommand[];
  activeIndex: number;
  onSelect: (command: SlashCommand) => void;
  onHover?: (index: number) => void;
}

export function SlashCommandPopover({
  commands,
  activeIndex,
  onSelect,
  onHover,
}: SlashCommandPopoverProps) {
  const { t } = useI18n();
  return (
    <div className="slash-popover" role="listbox" aria-label={t('chat.slashSuggestions.aria')}>
      <div className="slash-popover-title" aria-hidden="true">
        {t('chat.slashSuggestions.title')}
      </div>
      {commands.map((command, index) => {
        const avatar = loadableAddress(command.botAvatarUrl);
        const choose = (event: MouseEvent<HTMLDivElement>) => {
          // Acting on the press keeps the focus in the text box.
          event.preventDefault();
          onSelect(command);
        };
        return (
          <div
            key={command.id}
            role="option"
            aria-selected={index === activeIndex}
            className={
              index === activeIndex ? 'slash-popover-item is-active' : 'slash-popover-item'
            }
            onMouseDown={choose}
            onMouseEnter={() => onHover?.(index)}
          >
            <span className="slash-popover-avatar">
              {avatar ? (
                <img src={avatar} alt="" draggable={false} />
              ) : (
                (Array.from(command.name)[0]?.toUpperCase() ?? '')
              )}
            </span>
            <span className="slash-popover-body">
              <span className="slash-popover-line">
                <span className="slash-popover-name">/{command.name}</span>
                <span className="slash-popover-bot">{command.botDisplayName}</span>
              </span>
              <span className="slash-popover-syntax">{commandSyntax(command)}</span>
              <span className="slash-popover-description">{command.description}</span>
            </span>
          </div>
        );
      })}
    </div>
  );
}
