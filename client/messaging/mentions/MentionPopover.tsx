// The list of mention suggestions shown over the text box.
import type { MouseEvent } from 'react';
import { DEFAULT_ROLE_COLOR } from '../../core/types';
import '@assets/styles/messaging-content.css';
import { loadableAddress } from '../content/safeAddress';
import type { MentionSuggestion, MentionSuggestionSection } from './suggestions';

/** Fixed accessible name of the list (not in the text tables). */
export const MENTION_POPOVER_LABEL = 'Etiketleme önerileri';

export interface MentionPopoverProps {
  sections: readonly MentionSuggestionSection[];
  activeIndex: number;
  onSelect: (item: MentionSuggestion) => void;
  /** The pointer moved onto an item. */
  onHover?: (index: number) => void;
}

function UserAvatar({ item }: { item: MentionSuggestion }) {
  const image = loadableAddress(item.avatarUrl);
  return (
    <span className="mention-popover-avatar">
      {image ? (
        <img src={image} alt="" draggable={false} />
      ) : (
        <span className="mention-popover-initial">
          {Array.from(item.label)[0]?.toUpperCase() ?? ''}
        </span>
      )}
      <span className={`mention-popover-presence is-${item.status ?? 'offline'}`} />
    </span>
  );
}

export function MentionPopover({ sections, activeIndex, onSelect, onHover }: MentionPopoverProps) {
  // Offset of each section's first item in the flat list.
  const offsets = sections.map((_, at) =>
    sections.slice(0, at).reduce((sum, section) => sum + section.items.length, 0),
  );
  return (
    <div className="mention-popover" role="listbox" aria-label={MENTION_POPOVER_LABEL}>
      {sections.map((section, sectionAt) => (
        <div
          key={section.key}
          className="mention-popover-section"
          role="group"
          aria-label={section.title}
        >
          <div className="mention-popover-title" aria-hidden="true">
            {section.title}
          </div>
          {section.items.map((item, itemAt) => {
            const position = offsets[sectionAt] + itemAt;
            const active = position === activeIndex;
            const choose = (event: MouseEvent<HTMLDivElement>) => {
              // Acting on the press keeps the focus in the text box.
              event.preventDefault();
              onSelect(item);
            };
            return (
              <div
                key={`${item.type}:${item.id}`}
                role="option"
                aria-selected={active}
                className={`mention-popover-item is-${item.type}${active ? ' is-active' : ''}`}
                onMouseDown={choose}
                onMouseEnter={() => onHover?.(position)}
              >
                {item.type === 'user' ? (
                  <UserAvatar item={item} />
                ) : (
                  <span
                    className="mention-popover-role-dot"
                    style={{ backgroundColor: item.colorHex || DEFAULT_ROLE_COLOR }}
                  />
                )}
                <span
                  className="mention-popover-label"
                  style={
                    item.type === 'user' && item.colorHex ? { color: item.colorHex } : undefined
                  }
                >
                  {item.label}
                </span>
                <span className="mention-popover-secondary">{item.secondaryLabel}</span>
              </div>
            );
          })}
        </div>
      ))}
    </div>
  );
}
