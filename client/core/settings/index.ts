export * from './settingsStore';
export * from './storage';
export * from './storageKeys';
