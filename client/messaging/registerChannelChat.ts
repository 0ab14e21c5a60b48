// Puts the channel chat into the application shell's centre slot.
import { configureShellRegions } from '../core/shell/regions';
import { ChatPanel } from './timeline/ChatPanel';

export function registerChannelChat(): void {
  configureShellRegions({ ChannelChat: ChatPanel });
}
