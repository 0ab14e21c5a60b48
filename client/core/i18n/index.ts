export * from './format';
export * from './locale';
export * from './tables';
export * from './translate';
export * from './useI18n';
