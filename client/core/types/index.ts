export * from './notifications';
export * from './permissions';
export * from './presence';
export * from './records';
export * from './voice';
