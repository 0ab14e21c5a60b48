export * from './ChatPanel';
export * from './chatExtensions';
export * from './MessageList';
export * from './MessageRow';
export * from './readMarker';
export * from './rowHeights';
export * from './timelineLoader';
export * from './timelineRules';
