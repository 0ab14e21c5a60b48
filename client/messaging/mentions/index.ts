export * from './editorState';
export * from './MentionPopover';
export * from './query';
export * from './spans';
export * from './suggestions';
export * from './useMentionEditor';
