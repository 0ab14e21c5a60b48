// Plugs the social panel into the right-hand region of the social workspace.
import { configureShellRegions } from '../../core/shell/regions';
import { SocialPanel } from './SocialPanel';

export function registerSocialPanel(): void {
  configureShellRegions({ SocialPanel });
}

registerSocialPanel();
