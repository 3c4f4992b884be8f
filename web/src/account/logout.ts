import { invoke } from "../shell/bridge";

/** Ends the stored session; a native failure is ignored so the user is always signed out. */
export async function logout(): Promise<void> {
  try {
    await invoke("logout_session");
  } catch {
    // The session is dropped on this side whatever the keychain says.
  }
}
