import type { Reaction } from '../../core/types';
import { loadableAddress } from '../content/safeAddress';

/** A reaction's emoji: the custom emoji's image, or the Unicode text. */
export function ReactionGlyph({ reaction }: { reaction: Reaction }) {
  if (reaction.customEmoji) {
    return (
      <img
        className="reaction-glyph is-custom"
        src={loadableAddress(reaction.customEmoji.imageUrl)}
        alt={reaction.customEmoji.name}
        draggable={false}
      />
    );
  }
  return <span className="reaction-glyph">{reaction.unicodeEmoji ?? ''}</span>;
}
