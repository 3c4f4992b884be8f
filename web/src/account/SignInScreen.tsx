import { useEffect, useState } from "react";
import logoUrl from "../assets/quorvane-logo.svg";
import { useDictionary } from "../i18n";
import { useProfileStore } from "../profile/profileStore";
import { dragRegionProps } from "../base/dragRegion";
import { Button } from "../ui/Button";
import { useRecentEmailsStore } from "./accountStores";
import { authCommands, onAuthEnded, onAuthStarted, type AuthenticatedUser } from "./authCommands";
import { completeSignIn } from "./completeSignIn";
import { CodeStep, EmailStep } from "./EmailSteps";
import { requestEmailCode, verifyEmailCode } from "./emailSignIn";
import styles from "./SignInScreen.module.css";

type Step = "providers" | "enter-email" | "enter-code";
type Provider = "google" | "apple";

const RESEND_COOLDOWN_SECONDS = 30;
const emptyDigits = () => ["", "", "", "", "", ""];

/** A failure's own text when it has one, else the fallback. */
export function failureText(error: unknown, fallback: string): string {
  const text = error instanceof Error ? error.message : error;
  return typeof text === "string" && text.trim() !== "" ? text : fallback;
}

type AuthTexts = ReturnType<typeof useDictionary>["auth"];

/** The native sign-in failures the user meets, in the interface language; others as they came. */
export function signInFailureText(text: string, t: AuthTexts): string {
  const known: Record<string, string> = {
    "Sign-in was cancelled.": t.signInCancelled,
    "Google sign-in timed out. Please try again.": t.googleTimedOut,
    "Google sign-in failed. Please try again.": t.googleFailed,
    "Google sign-in is not set up in this build.": t.googleNotSetUp,
    "Apple sign-in timed out. Please try again.": t.appleTimedOut,
    "Apple sign-in failed. Please try again.": t.appleFailed,
    "Apple sign-in isn't available yet. Please use Google or Email for now.": t.appleNotAvailable,
    "Sign-in could not be verified. Please try again.": t.signInNotVerified,
    "Could not open the sign-in window.": t.signInWindowFailed,
  };
  return Object.hasOwn(known, text) ? known[text] : text;
}

function useConnectingProvider(): Provider | null {
  const [connecting, setConnecting] = useState<Provider | null>(null);
  useEffect(() => {
    const stopStarted = onAuthStarted(({ provider }) => setConnecting(provider));
    const stopEnded = onAuthEnded(({ provider }) =>
      setConnecting((current) => (current === provider ? null : current)),
    );
    return () => {
      stopStarted();
      stopEnded();
    };
  }, []);
  return connecting;
}

function ConnectingOverlay() {
  const t = useDictionary();
  return (
    <div className={styles.overlay} role="status">
      <span className={styles.hidden}>{t.auth.connecting}</span>
    </div>
  );
}

export function SignInScreen() {
  const t = useDictionary();
  const language = useProfileStore((s) => s.language);
  const connecting = useConnectingProvider();
  const [step, setStep] = useState<Step>("providers");
  const [busy, setBusy] = useState<Record<Provider, boolean>>({ google: false, apple: false });
  const [providerErrors, setProviderErrors] = useState<Record<Provider, string>>({
    google: "",
    apple: "",
  });
  const [emailInput, setEmailInput] = useState("");
  const [emailError, setEmailError] = useState("");
  const [sending, setSending] = useState(false);
  const [sentEmail, setSentEmail] = useState("");
  const [challengeId, setChallengeId] = useState<string | null>(null);
  const [digits, setDigits] = useState(emptyDigits);
  const [codeError, setCodeError] = useState("");
  const [verifying, setVerifying] = useState(false);
  const [cooldown, setCooldown] = useState(0);

  useEffect(() => {
    if (cooldown <= 0) return;
    const timer = setTimeout(() => setCooldown((seconds) => Math.max(0, seconds - 1)), 1000);
    return () => clearTimeout(timer);
  }, [cooldown]);

  const signInWith = async (provider: Provider) => {
    setProviderErrors((errors) => ({ ...errors, [provider]: "" }));
    setBusy((flags) => ({ ...flags, [provider]: true }));
    const generic = provider === "google" ? t.auth.googleGenericError : t.auth.appleGenericError;
    let user: AuthenticatedUser;
    try {
      user =
        provider === "google"
          ? await authCommands.googleLogin(language)
          : await authCommands.appleLoginWeb();
    } catch (error) {
      const text = signInFailureText(failureText(error, generic), t.auth);
      setProviderErrors((errors) => ({ ...errors, [provider]: text }));
      setBusy((flags) => ({ ...flags, [provider]: false }));
      return;
    }
    completeSignIn(user);
  };

  const send = async (email: string) => {
    setEmailError("");
    setSending(true);
    try {
      const challenge = await requestEmailCode(email);
      useRecentEmailsStore.getState().addEmail(email);
      setSentEmail(email);
      setChallengeId(challenge);
      setDigits(emptyDigits());
      setCodeError("");
      setStep("enter-code");
      setCooldown(RESEND_COOLDOWN_SECONDS);
    } catch (error) {
      setEmailError(failureText(error, t.auth.emailSendGenericError));
    } finally {
      setSending(false);
    }
  };

  const verify = async (code: string[]) => {
    if (code.some((digit) => digit === "") || challengeId === null) return;
    setCodeError("");
    setVerifying(true);
    let user: AuthenticatedUser;
    try {
      user = await verifyEmailCode(challengeId, code.join(""));
    } catch (error) {
      setCodeError(failureText(error, t.auth.emailVerifyGenericError));
      setVerifying(false);
      return;
    }
    completeSignIn(user);
  };

  return (
    <div className={styles.background} data-testid="sign-in-screen" {...dragRegionProps}>
      <div className={styles.card}>
        <img src={logoUrl} alt="Quorvane" className={styles.logo} />
        <div className={styles.edition}>Tessaly</div>
        {step === "providers" && (
          <div className={styles.stack}>
            <Button disabled={busy.google} onClick={() => void signInWith("google")}>
              {busy.google ? t.auth.connecting : t.auth.continueWithGoogle}
            </Button>
            <Button disabled={busy.apple} onClick={() => void signInWith("apple")}>
              {busy.apple ? t.auth.connecting : t.auth.continueWithApple}
            </Button>
            <Button
              onClick={() => {
                setEmailError("");
                setStep("enter-email");
              }}
            >
              {t.auth.continueWithEmail}
            </Button>
            {providerErrors.google && <p className={styles.error}>{providerErrors.google}</p>}
            {providerErrors.apple && <p className={styles.error}>{providerErrors.apple}</p>}
          </div>
        )}
        {step === "enter-email" && (
          <EmailStep
            value={emailInput}
            onChange={setEmailInput}
            error={emailError}
            onInvalid={() => setEmailError(t.auth.enterValidEmail)}
            sending={sending}
            onSend={(email) => void send(email)}
            onBack={() => {
              setStep("providers");
              setEmailInput("");
              setEmailError("");
              setChallengeId(null);
            }}
          />
        )}
        {step === "enter-code" && (
          <CodeStep
            email={sentEmail}
            digits={digits}
            onDigits={setDigits}
            error={codeError}
            verifying={verifying}
            onVerify={(code) => void verify(code)}
            cooldown={cooldown}
            sending={sending}
            onResend={() => void send(sentEmail)}
            onBack={() => {
              setStep("enter-email");
              setCodeError("");
              setDigits(emptyDigits());
              setChallengeId(null);
            }}
          />
        )}
      </div>
      {connecting !== null && <ConnectingOverlay />}
    </div>
  );
}
