/// <reference types="vitest/config" />
import { defineConfig, type Plugin } from "vite";
import react from "@vitejs/plugin-react";

// The first frame shows the document's own splash, held back by neither the script nor the
// style sheet: the script runs whenever it has arrived, and the sheet, for print until the
// script switches it on, blocks no rendering before then.
const splashFirst: Plugin = {
  name: "splash-first",
  apply: "build",
  transformIndexHtml: {
    order: "post",
    handler: (html) =>
      html
        .replace(/<script type="module" /, '<script type="module" async ')
        .replace(
          /<link rel="stylesheet" ([^>]*)>/,
          '<link rel="stylesheet" $1 media="print" data-app-styles>',
        ),
  },
};

export default defineConfig({
  plugins: [react(), splashFirst],
  // Relative URLs so the page works from the program's own scheme.
  base: "/",
  build: {
    assetsInlineLimit: 0,
    // One script carries the UI with the English texts; each other language is a script of
    // its own, fetched when it is chosen.
    chunkSizeWarningLimit: 4096,
    cssCodeSplit: false,
    rollupOptions: {
      output: {
        entryFileNames: "assets/[name]-[hash:8].js",
        chunkFileNames: "assets/[name]-[hash:8].js",
        assetFileNames: "assets/[name]-[hash:8][extname]",
      },
    },
  },
  define: {
    __BACKEND_BASE_URL__: JSON.stringify(
      process.env.QUORVANE_BACKEND_BASE_URL ?? "https://api.quorvane.com",
    ),
    __SHARE_WEB_BASE_URL__: JSON.stringify(
      process.env.QUORVANE_SHARE_WEB_BASE_URL ?? "https://quorvane.com",
    ),
    __SUPPORT_EMAIL__: JSON.stringify(process.env.QUORVANE_SUPPORT_EMAIL ?? "support@quorvane.com"),
  },
  test: {
    environment: "jsdom",
    globals: true,
    setupFiles: ["./src/test-setup.ts"],
    include: ["src/**/*.test.{ts,tsx}"],
    // A test waits for what it checks; these limits only end a stuck test, on a machine
    // whose cores may all be busy with other work.
    testTimeout: 120_000,
    hookTimeout: 60_000,
  },
});
