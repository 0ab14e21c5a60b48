import type { ReactNode } from 'react';
import { useAuthStore } from '../session/authStore';
import { SignInPage } from './SignInPage';

export interface SignInGateProps {
  children: ReactNode;
  /** Called after a sign-in or registration from the page. */
  onSignedIn?: () => void;
}

/** Shows the sign-in page while no one is signed in, and `children` otherwise. */
export function SignInGate({ children, onSignedIn }: SignInGateProps) {
  const isAuthenticated = useAuthStore((state) => state.isAuthenticated);
  return isAuthenticated ? <>{children}</> : <SignInPage onSignedIn={onSignedIn} />;
}
