#pragma once
// What the EEG view asks of a video player that follows its record: whether
// it plays, to stop and go on, and its play key. Scrolling pauses the view's
// active player and lets it go on afterwards; the play/pause key, released
// without having served anything else, goes to that player.

class ViewPlayer
{
public:
    virtual ~ViewPlayer() = default;
    virtual bool IsPlaying() const = 0;
    virtual void SetPlay(bool play) = 0;
    /// The player's play/pause command.
    virtual void OnPlayKey() = 0;
};
