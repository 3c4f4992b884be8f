import { describe, expect, it, vi } from "vitest";
import { appVersion, openFilesDialog, openLink } from "./shellServices";

describe("shell services", () => {
  it("posts the service name and arguments and unwraps the reply", async () => {
    const post = vi.fn(async (text: string) => {
      const { op } = JSON.parse(text) as { op: string };
      if (op === "app.version") return '{"ok":true,"value":"2.3.1"}';
      if (op === "dialog.open") return '{"ok":true,"value":null}';
      return '{"ok":false,"value":"This link cannot be opened: /etc/passwd"}';
    });
    window.webkit = { messageHandlers: { quorvaneShell: { postMessage: post } } };
    await expect(appVersion()).resolves.toBe("2.3.1");
    await expect(
      openFilesDialog({ filters: [{ name: "Video", extensions: ["mp4"] }] }),
    ).resolves.toEqual([]);
    await expect(openLink("/etc/passwd")).rejects.toBe("This link cannot be opened: /etc/passwd");
    expect(post).toHaveBeenCalledWith(
      JSON.stringify({
        op: "dialog.open",
        args: {
          filters: [
            { name: "Video", extensions: ["mp4"] },
            { name: "All files", extensions: ["*"] },
          ],
          multiple: true,
        },
      }),
    );
  });
});
