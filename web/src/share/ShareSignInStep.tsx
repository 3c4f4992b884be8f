import { useEffect, useRef, useState } from "react";
import { completeSignIn } from "../account/completeSignIn";
import { isValidEmail } from "../account/email";
import { requestEmailCode, verifyEmailCode } from "../account/emailSignIn";
import { failureText } from "../account/SignInScreen";
import { logDiagnostic } from "../base/logDiagnostic";
import { Button } from "../ui/Button";
import styles from "./ShareDialog.module.css";

type Props = { onSignedIn: () => void; title?: string; body?: string };

/** A short e-mail sign-in inside the share dialog, for a session that ran out. */
export function ShareSignInStep({
  onSignedIn,
  title = "Sign in to share your analysis.",
  body = "Your selections are saved — this only takes a moment.",
}: Props) {
  const [step, setStep] = useState<"email" | "code">("email");
  const [email, setEmail] = useState("");
  const [challengeId, setChallengeId] = useState<string | null>(null);
  const [code, setCode] = useState("");
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState("");
  const latest = useRef({ step, challengeId });
  latest.current = { step, challengeId };

  useEffect(() => {
    logDiagnostic("[ShareSignInStep] MOUNT", { title });
    return () =>
      logDiagnostic("[ShareSignInStep] UNMOUNT", {
        stepAtUnmount: latest.current.step,
        hasChallengeId: latest.current.challengeId !== null,
      });
    // Logged once per mount.
  }, []);

  const goTo = (next: "email" | "code", nextChallenge: string | null, nextCode: string) => {
    setStep(next);
    logDiagnostic(`[ShareSignInStep] step -> ${next}`, {
      hasChallengeId: nextChallenge !== null,
      codeLength: nextCode.length,
    });
  };

  const send = async () => {
    const address = email.trim();
    if (!isValidEmail(address)) return setError("Enter a valid email address.");
    setError("");
    setBusy(true);
    try {
      const challenge = await requestEmailCode(address);
      setEmail(address);
      setChallengeId(challenge);
      setCode("");
      goTo("code", challenge, "");
    } catch (failure) {
      setError(failureText(failure, "We couldn't send the code. Please try again."));
    } finally {
      setBusy(false);
    }
  };

  const verify = async () => {
    if (challengeId === null || code.length !== 6) return;
    setError("");
    setBusy(true);
    try {
      completeSignIn(await verifyEmailCode(challengeId, code));
      onSignedIn();
    } catch (failure) {
      setError(failureText(failure, "The code is incorrect or has expired."));
      setBusy(false);
    }
  };

  return (
    <div className={styles.signIn} role="alert">
      <strong>{title}</strong>
      <p className={styles.muted}>{body}</p>
      {step === "email" ? (
        <div className={styles.row}>
          <input
            className={styles.input}
            placeholder="Email address"
            value={email}
            onChange={(event) => setEmail(event.target.value)}
            onKeyDown={(event) => event.key === "Enter" && !busy && void send()}
          />
          <Button variant="primary" disabled={busy} onClick={() => void send()}>
            {busy ? "Sending…" : "Send Code"}
          </Button>
        </div>
      ) : (
        <>
          <p className={styles.muted}>Code sent to {email}</p>
          <div className={styles.row}>
            <input
              className={styles.input}
              inputMode="numeric"
              placeholder="6-digit code"
              value={code}
              onChange={(event) => setCode(event.target.value.replace(/\D/g, "").slice(0, 6))}
              onKeyDown={(event) => event.key === "Enter" && !busy && void verify()}
              onClick={() => logDiagnostic("[ShareSignInStep] OTP input clicked")}
              onFocus={() => logDiagnostic("[ShareSignInStep] OTP input focused")}
              onBlur={() => logDiagnostic("[ShareSignInStep] OTP input blurred")}
              onPaste={() => logDiagnostic("[ShareSignInStep] OTP input paste event")}
            />
            <Button
              variant="primary"
              disabled={busy || code.length !== 6}
              onClick={() => void verify()}
            >
              {busy ? "Verifying…" : "Verify & Continue"}
            </Button>
          </div>
          <button
            type="button"
            className={styles.link}
            onClick={() => {
              setError("");
              goTo("email", challengeId, code);
            }}
          >
            Use a different email
          </button>
        </>
      )}
      {error && <p className={styles.error}>{error}</p>}
    </div>
  );
}
