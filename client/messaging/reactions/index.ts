export { ReactionBar, type ReactionBarProps } from './ReactionBar';
export type { ReactionScope } from './reactionScope';
export { closeReactionPicker, openReactionPicker } from './pickerRequests';
