// Build settings injected by Vite (see client/vite.config.ts).
declare const __MURVANE_SERVICE_ORIGIN__: string;
declare const __MURVANE_WEB_ORIGIN__: string;
