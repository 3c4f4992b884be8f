// The shell's updater: a check that answers the update it would install, and one step
// that downloads, verifies and installs it while reporting progress.
import { Channel, shellService } from "../base/bridge";

export type ShellUpdate = { version: string; currentVersion: string; notes: string; date: string };

export type UpdaterEvent =
  | { event: "Started"; data: { contentLength: number | null } }
  | { event: "Progress"; data: { chunkLength: number } }
  | { event: "Finished" };

export function checkShellUpdate(): Promise<ShellUpdate | null> {
  return shellService<ShellUpdate | null>("updater.check");
}

export async function downloadAndInstall(onEvent: (event: UpdaterEvent) => void): Promise<void> {
  const channel = new Channel<UpdaterEvent>(onEvent);
  try {
    await shellService<void>("updater.download_and_install", { onEvent: channel });
  } finally {
    channel.close();
  }
}
