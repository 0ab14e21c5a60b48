export { SignInGate, type SignInGateProps } from './SignInGate';
export { SignInPage, type SignInPageProps } from './SignInPage';
