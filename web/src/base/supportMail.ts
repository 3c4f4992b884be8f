import { openDialog, openLink } from "./shellServices";

export const supportAddress = __SUPPORT_EMAIL__;

const SUPPORT_SUBJECT = "Quorvane Tessaly Support";
const ENGINE_SUBJECT = "Quorvane Tessaly — Tacto Analysis Access";
const ENGINE_BODY =
  "Hello Quorvane Team,\n\nI would like to request full access to Tacto Analysis.";

export function supportMailUrl(subject: string, body?: string): string {
  let url = `mailto:${supportAddress}?subject=${encodeURIComponent(subject)}`;
  if (body !== undefined) url += `&body=${encodeURIComponent(body)}`;
  return url;
}

/** Hands a mail to the system's mail program; fails when the shell cannot open it. */
export function sendSupportMail(subject: string, body?: string): Promise<void> {
  return openLink(supportMailUrl(subject, body));
}

export const openSupportMail = () => sendSupportMail(SUPPORT_SUBJECT);

export const requestEngineAccessMail = () => sendSupportMail(ENGINE_SUBJECT, ENGINE_BODY);

export const pickImageFile = () =>
  openDialog({ filters: [{ name: "Image", extensions: ["jpg", "jpeg", "png", "webp"] }] });
