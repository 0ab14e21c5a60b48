/**
 * The client version shown on the sign-in card. Keep in step with the
 * `version` of package.json when releasing.
 */
export const CLIENT_VERSION = '0.1.7';
