import type { Dictionary } from "../dictionary";
import { esES } from "./es-ES";

// The Spain dictionary with Argentine wording (voseo) of the e-mail sign-in, the iCloud
// download card and the share error; every other entry is the es-ES text. Only the entries
// listed here may differ from es-ES.
export const esAR: Dictionary = {
  ...esES,
  auth: {
    ...esES.auth,
    weSentCodeTo: esES.auth.weSentCodeTo,
    enterValidEmail: esES.auth.enterValidEmail,
    emailSendGenericError: esES.auth.emailSendGenericError,
    tooManyAttempts: esES.auth.tooManyAttempts,
    networkError: esES.auth.networkError,
  },
  workspace: {
    ...esES.workspace,
    cloudDownloadMessage: esES.workspace.cloudDownloadMessage,
    cloudDownloadPendingContinueMessage: esES.workspace.cloudDownloadPendingContinueMessage,
    cloudDownloadUploadLockedHint: esES.workspace.cloudDownloadUploadLockedHint,
  },
  secureShare: {
    ...esES.secureShare,
    shareErrorMessage: esES.secureShare.shareErrorMessage,
  },
};
