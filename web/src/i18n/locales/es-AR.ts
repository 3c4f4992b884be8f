import type { Dictionary } from "../dictionary";
import { esES } from "./es-ES";

// The Spain dictionary with Argentine wording (voseo) of the e-mail sign-in, the iCloud
// download card and the share error; every other entry is the es-ES text. Only the entries
// listed here may differ from es-ES.
export const esAR: Dictionary = {
  ...esES,
  auth: {
    ...esES.auth,
    weSentCodeTo: "Te enviamos un código de 6 dígitos a:",
    enterValidEmail: "Ingresá un correo electrónico válido.",
    emailSendGenericError: "No pudimos enviar el código. Intentá de nuevo.",
    tooManyAttempts: "Demasiados intentos. Pedí un código nuevo.",
    networkError: "Tenemos problemas de conexión. Revisá tu conexión e intentá de nuevo.",
  },
  workspace: {
    ...esES.workspace,
    cloudDownloadMessage: "Esperá hasta que el archivo esté disponible en tu computadora.",
    cloudDownloadPendingContinueMessage:
      "Podés seguir trabajando con tus clips y carpetas mientras esperás.",
    cloudDownloadUploadLockedHint: "Esperá a que termine la descarga del video actual.",
  },
  secureShare: {
    ...esES.secureShare,
    shareErrorMessage: "Algo salió mal al crear este enlace. Intentá de nuevo.",
  },
};
