// Values fixed when the web UI is built.
declare const __BACKEND_BASE_URL__: string;
declare const __SHARE_WEB_BASE_URL__: string;
declare const __SUPPORT_EMAIL__: string;
