// The shell's own services that the page is granted. Each is checked natively against
// the configuration's permissions; a refused request rejects with a text.
import { currentDictionary } from "../i18n";
import { shellService } from "./bridge";

export type DialogFilter = { name: string; extensions: string[] };

export type OpenDialogOptions = {
  title?: string;
  defaultPath?: string;
  filters?: DialogFilter[];
  directory?: boolean;
};

export type SaveDialogOptions = {
  title?: string;
  defaultPath?: string;
  filters?: DialogFilter[];
};

/** The running version, e.g. "2.3.1". */
export function appVersion(): Promise<string> {
  return shellService<string>("app.version");
}

// A filter narrows the list but can be switched off: the user may know better than the
// extension (a renamed file, an unusual camera suffix).
function withAllFiles(options: OpenDialogOptions): OpenDialogOptions {
  if (!options.filters?.length) return options;
  const allFiles = { name: currentDictionary().common.allFiles, extensions: ["*"] };
  return { ...options, filters: [...options.filters, allFiles] };
}

/** One chosen file (or folder), or null when cancelled. */
export function openDialog(options: OpenDialogOptions = {}): Promise<string | null> {
  return shellService<string | null>("dialog.open", { ...withAllFiles(options), multiple: false });
}

/** The chosen files; empty when cancelled. */
export async function openFilesDialog(options: OpenDialogOptions = {}): Promise<string[]> {
  const chosen = await shellService<string[] | null>("dialog.open", {
    ...withAllFiles(options),
    multiple: true,
  });
  return chosen ?? [];
}

/** The path to save to, or null when cancelled. */
export function saveDialog(options: SaveDialogOptions = {}): Promise<string | null> {
  return shellService<string | null>("dialog.save", options);
}

export function startDragging(): Promise<void> {
  return shellService<void>("window.start_dragging");
}

export function toggleMaximize(): Promise<void> {
  return shellService<void>("window.toggle_maximize");
}

/** Opens a link (https, mailto, tel) with the system; other texts are refused. */
export function openLink(url: string): Promise<void> {
  return shellService<void>("opener.open", { url });
}

/** Restarts the program; the page goes away. */
export function restartApp(): Promise<void> {
  return shellService<void>("process.restart");
}
