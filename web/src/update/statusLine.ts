import type { Dictionary } from "../i18n/dictionary";
import { downloadPercent } from "./appUpdateStore";
import type { UpdateStatus } from "./updateStatus";

/** The download line: with a percentage only when the total is known. */
export function downloadLine(status: UpdateStatus, t: Dictionary): string {
  const percent = downloadPercent(status);
  return percent === null
    ? t.update.downloadingUpdate
    : t.update.downloadingUpdateProgress(percent);
}

export function dialogStatusLine(status: UpdateStatus, t: Dictionary): string {
  switch (status.kind) {
    case "checking":
      return t.update.checking;
    case "available":
      return t.update.available(status.version);
    case "installing":
      return downloadLine(status, t);
    case "restarting":
      return t.update.restarting;
    case "failed":
      return t.update.checkFailed;
    case "upToDate":
      return t.update.upToDate;
    case "unavailable":
      return t.update.checkUnavailable;
  }
}
