export * from './checks';
export * from './flags';
export * from './overrideRules';
export * from './rank';
export * from './roleOrder';
