export * from './channelTree';
export * from './dropTargets';
export * from './layout';
