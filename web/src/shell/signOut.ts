// Signing out from the studio: the account code ends the session and forgets the user; the
// sharing code, which builds on the account code, has per-user stores of its own.
import { logout } from "../account/completeSignIn";
import { useAuthStore } from "../account/authStore";
import { useTeamDashboardStore } from "../share/analytics/teamDashboardStore";
import { useShareDialogStore, useShareTaskStore } from "../share/shareTaskStore";

/** Never fails; the sign-in screen follows. */
export async function signOut(): Promise<void> {
  await logout();
  useShareTaskStore.getState().clear();
  useShareDialogStore.getState().close();
  useTeamDashboardStore.setState({ isOpen: false, openerElement: null, preselectedShareId: null });
  useAuthStore.getState().setStatus("unauthenticated");
}
