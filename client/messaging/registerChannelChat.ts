// Puts the channel chat into the application shell's centre slot, with the
// message tools each messaging area provides.
import { configureShellRegions } from '../core/shell/regions';
import { registerMessageActions } from './actions/register';
import { registerGifPicker } from './gifs/register';
import { registerPolls } from './polls/register';
import { registerReactions } from './reactions/register';
import { registerMessageSearch } from './search/register';
import { ChatPanel } from './timeline/ChatPanel';
import { registerVoiceMessages } from './voiceMessages/register';

export function registerChannelChat(): void {
  configureShellRegions({ ChannelChat: ChatPanel });
  registerMessageActions();
  registerReactions();
  registerPolls();
  registerGifPicker();
  registerVoiceMessages();
  registerMessageSearch();
}
