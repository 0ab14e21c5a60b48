import {
  RTCPeerConnection,
  RTCRtpCodecParameters,
  useAbsSendTime as absSendTime,
  useAudioLevelIndication as audioLevel,
  useRepairedRtpStreamId as repairedStreamId,
  useSdesMid as sdesMid,
  useSdesRTPStreamId as streamId,
} from 'werift';

export interface PeerOptions {
  /** Extra host addresses to offer as candidates (loopback for local use). */
  extraHostAddresses: string[];
  portRange?: [number, number];
}

/**
 * A peer connection that answers browser offers: Opus and VP8 only, so a
 * forwarded packet never needs transcoding, and the stream-id extensions
 * without which Chromium's simulcast offers cannot be answered.
 */
export function createPeerConnection(options: PeerOptions): RTCPeerConnection {
  return new RTCPeerConnection({
    codecs: {
      audio: [
        new RTCRtpCodecParameters({
          mimeType: 'audio/opus',
          clockRate: 48000,
          channels: 2,
          parameters: 'minptime=10;useinbandfec=1',
        }),
      ],
      video: [
        new RTCRtpCodecParameters({
          mimeType: 'video/VP8',
          clockRate: 90000,
          rtcpFeedback: [
            { type: 'nack' },
            { type: 'nack', parameter: 'pli' },
            { type: 'goog-remb' },
          ],
        }),
      ],
    },
    headerExtensions: {
      audio: [sdesMid(), audioLevel()],
      video: [sdesMid(), streamId(), repairedStreamId(), absSendTime()],
    },
    iceAdditionalHostAddresses: options.extraHostAddresses,
    icePortRange: options.portRange,
    iceUseIpv6: false,
    bundlePolicy: 'max-bundle',
  });
}
