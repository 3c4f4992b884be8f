import { en } from "./locales/en";

describe("English texts with counts and arguments", () => {
  it.each([
    [
      "deleteFolderBodyWithContent 1",
      () => en.library.deleteFolderBodyWithContent(1),
      "1 clip will move back to Workspace. No video files are deleted.",
    ],
    [
      "deleteFolderBodyWithContent 0",
      () => en.library.deleteFolderBodyWithContent(0),
      "0 clips will move back to Workspace. No video files are deleted.",
    ],
    [
      "deleteFolderBodyWithContent 2",
      () => en.library.deleteFolderBodyWithContent(2),
      "2 clips will move back to Workspace. No video files are deleted.",
    ],
    [
      "myFolders deleteFolderBodyWithContent 1",
      () => en.myFolders.deleteFolderBodyWithContent(1),
      "1 clip will move back to the parent location. No video files are deleted.",
    ],
    ["exportedSummary 1, 0", () => en.library.exportedSummary(1, 0), "1 video exported"],
    ["exportedSummary 3, 2", () => en.library.exportedSummary(3, 2), "3 videos exported, 2 failed"],
    ["exportedSummary 0, 1", () => en.library.exportedSummary(0, 1), "0 videos exported, 1 failed"],
    ["movedSummary 1", () => en.library.movedSummary(1, "Goals"), "1 clip moved to Goals"],
    ["movedSummary 4", () => en.library.movedSummary(4, "Goals"), "4 clips moved to Goals"],
    [
      "clipsMovedToLabel 1",
      () => en.library.clipsMovedToLabel(1, "Workspace"),
      "1 clip moved to Workspace",
    ],
    [
      "clipsMovedToLabel 0",
      () => en.library.clipsMovedToLabel(0, "Workspace"),
      "0 clips moved to Workspace",
    ],
    [
      "invitationsFailedCount 1",
      () => en.secureShare.invitationsFailedCount(1),
      "1 invitation could not be delivered.",
    ],
    [
      "invitationsFailedCount 0",
      () => en.secureShare.invitationsFailedCount(0),
      "0 invitations could not be delivered.",
    ],
    ["sentToCount 1 of 2", () => en.secureShare.sentToCount(1, 2), "Sent to 1 of 2 recipients"],
    ["sentToCount 1 of 1", () => en.secureShare.sentToCount(1, 1), "Sent to 1 of 1 recipients"],
    ["sentToCount 1", () => en.secureShare.sentToCount(1), "Sent to 1 recipient"],
    ["sentToCount 3", () => en.secureShare.sentToCount(3), "Sent to 3 recipients"],
    ["sentToCount 0", () => en.secureShare.sentToCount(0), "Sent to 0 recipients"],
    [
      "downloadingUpdateProgress",
      () => en.update.downloadingUpdateProgress(7),
      "Downloading update… 7%",
    ],
    ["resendCodeWithCooldown", () => en.auth.resendCodeWithCooldown(42), "Resend code (42s)"],
    ["hAgo", () => en.errors.hAgo(3), "3h ago"],
    ["minAgo 1", () => en.errors.minAgo(1), "1 min ago"],
    [
      "extendPauseConfirmQuestion",
      () => en.workspace.extendPauseConfirmQuestion(3, 5),
      "Change this pause from 3 to 5 seconds?",
    ],
    [
      "extendPauseConfirmQuestion 1",
      () => en.workspace.extendPauseConfirmQuestion(1, 2),
      "Change this pause from 1 to 2 seconds?",
    ],
    ["secondsUnit", () => en.workspace.secondsUnit(4), "4 sec"],
    [
      "useFreezeDurationAsDefaultQuestion",
      () => en.workspace.useFreezeDurationAsDefaultQuestion(4),
      "Use 4 sec as your default Pause Point duration?",
    ],
    [
      "drawElementLabel",
      () => en.draw.drawElementLabel(en.draw.elementName.dashedArrow),
      "Draw dashed arrow",
    ],
    [
      "undoWithLabel",
      () => en.draw.undoWithLabel(en.library.clipRenamedToLabel("Press")),
      'Undo Clip renamed to "Press"',
    ],
    ["deleteFolderTitle", () => en.library.deleteFolderTitle("Set pieces"), 'Delete "Set pieces"?'],
    ["vsLabel", () => en.fullMatch.vsLabel("Home", "Away"), "Home vs. Away"],
    [
      "mockHandoffBody",
      () => en.fullMatch.mockHandoffBody("Away", "12.03."),
      "vs Away (12.03.) would now open in Original Video mode.",
    ],
    ["playerCount", () => en.tracking.playerCount(2, 4), "2/4"],
    ["trackingRange", () => en.tracking.trackingRange("0:12", "0:20"), "Tracking 0:12 – 0:20"],
    ["versionLabel", () => en.update.versionLabel("2.3.1"), "Quorvane Tessaly 2.3.1"],
  ])("%s", (_name, text, expected) => {
    expect(text()).toBe(expected);
  });

  it.each([
    ["football", "e.g. Striker"],
    ["basketball", "e.g. Point Guard"],
    ["handball", "e.g. Left Back"],
    ["volleyball", "e.g. Setter"],
    ["americanFootball", "e.g. Quarterback"],
    ["iceHockey", "e.g. Center"],
    ["fieldHockey", "e.g. Midfielder"],
    ["baseball", "e.g. Pitcher"],
    ["softball", "e.g. Pitcher"],
    ["rugby", "e.g. Prop"],
    ["cricket", "e.g. All-rounder"],
    ["waterPolo", "e.g. Center Forward"],
    ["tennis", "e.g. Right Winger"],
    ["other", "e.g. Right Winger"],
    ["unknown-sport", "e.g. Right Winger"],
  ])("position placeholder for %s", (sport, expected) => {
    expect(en.athlete.sport.positionPlaceholder(sport)).toBe(expected);
  });
});
